#include "assistant/views/panel/QuizPanelSection.h"

#include "ai/ProviderNeed.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/ProviderNeedNotice.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "assistant/views/panel/PanelGround.h"
#include "assistant/views/panel/QuizKeyBadge.h"
#include "assistant/views/panel/QuizPanelCard.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/views/QuizViewStyle.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QMetaObject>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int sectionSpacing = 10;

// A symbol in a 24 by 22 tile on the surface, the header's two icon buttons.
PlainContentButton* headerIconButton(const QString& symbol, const QString& tooltip, const char* name, QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setFixedSize(24, 22);
  button->setToolTip(tooltip);
  button->content()->setContentsMargins(0, 0, 0, 0);
  button->content()->addWidget(new SymbolGlyph(symbol, FontToken::ui10Semibold(), Palette::mutedInk(), button), 0,
                               Qt::AlignCenter);
  PlainContentButton::Look look;
  look.fill = Palette::surface();
  look.cornerRadius = 5;
  button->setLook(look);
  return button;
}

ElidedLabel* oneLine(const QString& text, const QFont& font, const DynamicColor& color, const char* name,
                     QWidget* parent) {
  auto* label = new ElidedLabel(text, Qt::ElideRight, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setColor(color);
  return label;
}

}  // namespace

QuizPanelSection::QuizPanelSection(const StudyPanelEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
  setObjectName(QStringLiteral("quizPanelSection"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  if (QuizStore* quiz = environment_.quiz.quiz) {
    connect(quiz, &QuizStore::changed, this, &QuizPanelSection::scheduleRefresh);
  }
  if (DocumentStore* documents = environment_.documents) {
    connect(documents, &DocumentStore::changed, this, &QuizPanelSection::scheduleRefresh);
  }
  if (SettingsStore* settings = environment_.settings) {
    connect(settings, &SettingsStore::changed, this, &QuizPanelSection::scheduleRefresh);
  }
  refresh();
}

QString QuizPanelSection::progressText(const PersistedQuizSession& session) {
  return QString::number(session.answerCount) + QLatin1Char('/') + QString::number(session.questions.size());
}

std::optional<QString> QuizPanelSection::scoreText(const PersistedQuizSession& session) {
  if (!session.completedAt || !session.scorePercent) return std::nullopt;
  return QString::number(std::lround(*session.scorePercent)) + QLatin1Char('%');
}

void QuizPanelSection::scheduleRefresh() { refreshCall_.schedule(); }

QString QuizPanelSection::signature() const {
  const QuizStore* quiz = environment_.quiz.quiz;
  if (!quiz) return {};
  QStringList parts;
  const auto flag = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
  parts << quiz->title() << quiz->rangeLabel() << quiz->sourceLabel() << quiz->sourceItems().join(u'\x1f');
  if (const QuizQuestionState* current = quiz->currentQuestion()) {
    parts << QString::fromUtf8(QJsonDocument(current->toJson()).toJson(QJsonDocument::Compact));
  }
  parts << QString::number(quiz->questions().size()) << QString::number(quiz->index()) << quiz->feedback()
        << quiz->hintText() << flag(quiz->showSource()) << quiz->statusLine() << flag(quiz->loadingDeeperQuestions())
        << quiz->deeperQuestionsMissingProvider() << flag(quiz->continuousPracticeEnabled())
        << flag(quiz->continuousGenerating()) << flag(quiz->questionAudioLoading()) << flag(quiz->liveAudioPlaying());
  const SettingsStore* settings = environment_.settings;
  parts << flag(settings && settings->quizReadAloudEnabled());
  if (quiz->questions().isEmpty()) {
    const DocumentStore* documents = environment_.documents;
    const QString documentId = documents ? documents->currentDocumentId() : QString();
    for (const PersistedQuizSession& session : quiz->historyRows(documentId, recentLimit)) {
      parts << session.id << session.quizTitle << session.docTitle << QString::number(session.pageStart)
            << QString::number(session.pageEnd) << progressText(session) << flag(session.completedAt.has_value())
            << scoreText(session).value_or(QString());
    }
  }
  return parts.join(u'\x1e');
}

void QuizPanelSection::refresh() {
  const QString drawn = signature();
  if (body_ && drawn == drawn_) return;
  drawn_ = drawn;
  if (body_) {
    layout_->removeWidget(body_);
    body_->hide();
    body_->deleteLater();
  }
  build();
}

void QuizPanelSection::build() {
  title_ = nullptr;
  expand_ = report_ = generate_ = clear_ = nullptr;
  range_ = context_ = nullptr;
  sources_ = nullptr;
  startCard_ = divider_ = nullptr;
  rows_.clear();
  card_ = nullptr;
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("quizSectionBody"));
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(sectionSpacing);
  const QuizStore* quiz = environment_.quiz.quiz;
  const bool loaded = quiz && !quiz->questions().isEmpty();
  column->addWidget(header(loaded));
  if (loaded) {
    context_ = makeToneLabel(quiz->rangeLabel() + QStringLiteral(" · ") + quiz->sourceLabel(), FontToken::ui10(),
                             Palette::mutedInk(), "quizContextLine", body_, true);
    column->addWidget(context_);
    if (!quiz->sourceItems().isEmpty()) {
      sources_ = new ClampedTextLabel(quiz->sourceItems().join(QStringLiteral(" · ")), 2,
                                      withOpacity(Palette::mutedInk(), 0.8), body_);
      sources_->setObjectName(QStringLiteral("quizSourcesLine"));
      sources_->setFont(FontToken::ui9Semibold());
      sources_->setToolTip(quiz->sourceItems().join(u'\n'));
      column->addWidget(sources_);
    }
    // Quick questions only, for want of a key: which one, and where it is set, above the question.
    if (const QString provider = quiz->deeperQuestionsMissingProvider(); !provider.isEmpty()) {
      const ProviderNeed need{provider, false};
      const auto open = environment_.openSettingsAt;
      column->addWidget(
          new ProviderNeedNotice([need] { return need.sentence(QStringLiteral("Deeper questions"), true); },
                                 [need] { return need.settingsTarget(); }, open, nullptr, body_));
    }
    card_ = new QuizPanelCard(environment_, body_);
    column->addWidget(card_);
  } else {
    column->addWidget(startCard_ = makeStartCard());
    addRecentList(column);
  }
  layout_->addWidget(body_);
  body_->show();
}

QWidget* QuizPanelSection::header(bool loaded) {
  const QuizStore* quiz = environment_.quiz.quiz;
  auto* row = new QWidget(body_);
  row->setObjectName(QStringLiteral("quizSectionHeader"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  title_ = oneLine(loaded ? quiz->title() : QStringLiteral("QUIZ"), FontToken::ui11Semibold(),
                   loaded ? Palette::ink() : Palette::mutedInk(), "quizTitle", row);
  layout->addWidget(title_, 1);
  if (loaded) {
    expand_ = headerIconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Expand quiz"),
                               "expandQuizButton", row);
    connect(expand_, &QAbstractButton::clicked, this, [this] {
      if (UIStore* ui = environment_.ui) ui->expandQuizToModal();
    });
    layout->addWidget(expand_);
    report_ = headerIconButton(QStringLiteral("chart.bar.xaxis"), QStringLiteral("Quiz performance and knowledge gaps"),
                               "quizReportButton", row);
    connect(report_, &QAbstractButton::clicked, this, [this] {
      if (QuizStore* store = environment_.quiz.quiz) store->setShowPerformanceReport(true);
    });
    layout->addWidget(report_);
  } else {
    range_ = makeToneLabel(quiz ? quiz->rangeLabel() : QString(), FontToken::ui11(), Palette::mutedInk(),
                           "quizRangeLabel", row);
    layout->addWidget(range_);
  }
  return row;
}

QWidget* QuizPanelSection::makeStartCard() {
  auto* card = new PanelGround({Palette::surface(), 0.78, Palette::hairline(), 1, 8}, body_);
  card->setObjectName(QStringLiteral("quizStartCard"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(10);
  column->addWidget(
      makeToneLabel(QStringLiteral("No active quiz."), FontToken::ui12Semibold(), Palette::ink(), "noQuizTitle", card));
  column->addWidget(
      QuizViewStyle::selectableText(QStringLiteral("Generate a quiz for the current page, or resume one below."),
                                    FontToken::ui11(), Palette::mutedInk(), "noQuizText", card));
  generate_ = quizActionButton(QStringLiteral("Generate New Quiz"), QStringLiteral(":quiz"), FontToken::ui11Semibold(),
                               QuizViewStyle::accent(), true, "generateQuizButton", card);
  connect(generate_, &QAbstractButton::clicked, this, [this] {
    if (QuizController* controller = environment_.quiz.controller) controller->runQuizCommand(QString(), runtime());
  });
  column->addWidget(generate_);
  return card;
}

void QuizPanelSection::addRecentList(QVBoxLayout* column) {
  const QuizStore* quiz = environment_.quiz.quiz;
  const DocumentStore* documents = environment_.documents;
  if (!quiz || !documents) return;
  const QList<PersistedQuizSession> sessions = quiz->historyRows(documents->currentDocumentId(), recentLimit);
  if (sessions.isEmpty()) return;
  auto* spaced = new QWidget(body_);
  auto* spacedLayout = new QVBoxLayout(spaced);
  spacedLayout->setContentsMargins(0, 4, 0, 4);
  divider_ = new DividerLine(Qt::Horizontal, 1, spaced);
  spacedLayout->addWidget(divider_);
  column->addWidget(spaced);

  auto* header = new QWidget(body_);
  header->setObjectName(QStringLiteral("recentQuizHeader"));
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->addWidget(
      makeToneLabel(QStringLiteral("RECENT"), FontToken::ui10Semibold(), Palette::mutedInk(), "recentTitle", header));
  headerLayout->addStretch(1);
  clear_ = new PlainContentButton(Qt::Horizontal, header);
  clear_->setObjectName(QStringLiteral("clearStoredButton"));
  clear_->setText(QStringLiteral("Clear Stored"));
  clear_->setMinimumHeight(28);
  clear_->content()->setContentsMargins(8, 0, 8, 0);
  clear_->content()->addWidget(makeToneLabel(QStringLiteral("Clear Stored"), FontToken::ui10Semibold(),
                                             QuizViewStyle::accent(), "clearStoredText", clear_));
  PlainContentButton::Look look;
  look.fill = Palette::surface();
  look.cornerRadius = 6;
  clear_->setLook(look);
  // At once, without asking: the controller says how many it cleared.
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    if (QuizController* controller = environment_.quiz.controller) controller->clearStoredQuizzes(runtime());
  });
  headerLayout->addWidget(clear_);
  column->addWidget(header);
  for (const PersistedQuizSession& session : sessions) {
    PlainContentButton* row = recentRow(session, body_);
    rows_ << row;
    column->addWidget(row);
  }
}

PlainContentButton* QuizPanelSection::recentRow(const PersistedQuizSession& session, QWidget* parent) {
  auto* row = new PlainContentButton(Qt::Vertical, parent);
  row->setObjectName(QStringLiteral("recentQuizRow"));
  row->setText(session.quizTitle);
  row->content()->setContentsMargins(10, 10, 10, 10);
  row->content()->setSpacing(5);
  PlainContentButton::Look look;
  look.fill = Palette::surface();
  look.fillOpacity = 0.72;
  look.outline = Palette::hairline();
  look.cornerRadius = 7;
  row->setLook(look);
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto* first = new QWidget(row);
  auto* firstLayout = new QHBoxLayout(first);
  firstLayout->setContentsMargins(0, 0, 0, 0);
  firstLayout->addWidget(
      oneLine(session.quizTitle, FontToken::ui11Semibold(), Palette::ink(), "recentQuizTitle", first), 1);
  // A finished quiz has nothing left to resume: it opens for a look at the answers.
  firstLayout->addWidget(makeToneLabel(session.completedAt ? QStringLiteral("Review") : QStringLiteral("Resume"),
                                       FontToken::ui10Semibold(), QuizViewStyle::accent(), "resumeText", first));
  row->content()->addWidget(first);

  auto* second = new QWidget(row);
  second->setObjectName(QStringLiteral("recentQuizDetails"));
  auto* secondLayout = new QHBoxLayout(second);
  secondLayout->setContentsMargins(0, 0, 0, 0);
  secondLayout->setSpacing(7);
  secondLayout->addWidget(oneLine(session.docTitle, FontToken::ui10(), Palette::mutedInk(), "recentDocTitle", second),
                          1);
  const auto detail = [&](const QString& text, const DynamicColor& color = Palette::mutedInk()) {
    secondLayout->addWidget(makeToneLabel(text, FontToken::ui10(), color, "recentDetail", second));
  };
  const QString dot = QStringLiteral("·");
  detail(dot);
  detail(QuizController::pageRangeLabel(session.pageStart, session.pageEnd));
  detail(dot);
  detail(progressText(session));
  detail(dot);
  detail(session.completedAt ? QStringLiteral("done") : QStringLiteral("in progress"));
  if (const std::optional<QString> score = scoreText(session)) {
    detail(dot);
    detail(*score, QuizViewStyle::accent());
  }
  row->content()->addWidget(second);
  connect(row, &QAbstractButton::clicked, this, [this, session] {
    if (QuizController* controller = environment_.quiz.controller) controller->resume(session, runtime());
  });
  return row;
}
