#include "threads/views/ThreadConversationRows.h"

#include "app/AppState.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "artifacts/FragmentArtifact.h"
#include "artifacts/views/FragmentArtifactView.h"
#include "assistant/views/CitationCarouselView.h"
#include "platform/DateFormatting.h"
#include "platform/desktop/ReduceMotion.h"
#include "threads/PassageThreadReplyParser.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/AgentErrorPayload.h"
#include "threads/records/PassageThreadCommentKind.h"
#include "threads/records/PassageThreadQuizAction.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace ThreadConversation {

RowKind rowKind(const QString& authorKind) {
  if (authorKind == PassageThreadCommentKind::agent()) return RowKind::reply;
  if (authorKind == PassageThreadCommentKind::agentError()) return RowKind::error;
  if (authorKind == PassageThreadCommentKind::quizAction()) return RowKind::quiz;
  return RowKind::note;
}

namespace {
QList<PassageThreadReplyStep> storedSteps(const PassageThreadComment& comment) {
  if (!comment.citationsJSON) return {};
  return PassageThreadReplyParser::decodeStoredSteps(*comment.citationsJSON).value_or(QList<PassageThreadReplyStep>());
}
}  // namespace

QString replyText(const PassageThreadComment& comment) {
  const QList<PassageThreadReplyStep> steps = storedSteps(comment);
  if (steps.isEmpty()) return comment.text;
  QStringList texts;
  for (const PassageThreadReplyStep& step : steps) texts << step.text;
  return texts.join(QStringLiteral("\n\n"));
}

QList<PassageThreadReplyStep> citedSteps(const PassageThreadComment& comment) {
  QList<PassageThreadReplyStep> cited = storedSteps(comment);
  cited.removeIf([](const PassageThreadReplyStep& step) { return !step.citation; });
  return cited;
}

double referenceSeconds(const QDateTime& instant) {
  static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return double(reference.msecsTo(instant)) / 1000.0;
}

QString thinkingPhrase(double t) {
  static const QStringList phrases = {QStringLiteral("Reading the passage…"), QStringLiteral("Thinking…"),
                                      QStringLiteral("Grounding citations…")};
  const auto position = qint64(std::floor(t / 2.5));
  return phrases.at(int(((position % 3) + 3) % 3));
}

double dotOpacity(double t, int dot) { return 0.35 + 0.325 * (1 + std::sin(4 * t - 0.9 * dot)); }

namespace {

const DynamicColor& rowAccent() {
  static const DynamicColor accent{Palette::accent(), Palette::accent()};
  return accent;
}

QWidget* authorLine(const QString& symbol, const QString& label, const DynamicColor& colour, const QDateTime& createdAt,
                    Clock& clock, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(new SymbolGlyph(symbol, FontToken::ui9Semibold(), colour, line), 0, Qt::AlignVCenter);
  row->addWidget(makeToneLabel(label, FontToken::ui10Semibold(), colour, "author", line), 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(makeToneLabel(DateFormatting::relativeTimestamp(createdAt, clock.wallNow()), FontToken::mono10(),
                               withOpacity(Palette::mutedInk(), 0.6), "time", line),
                 0, Qt::AlignVCenter);
  return line;
}

// The expanded column sets its longer lines 3 apart; a plain label has no line spacing of its own.
constexpr int expandedBodyLineSpacing = 3;

QLabel* bodyText(const QString& text, bool expanded, QWidget* parent) {
  QLabel* body =
      makeToneLabel(text, expanded ? FontToken::ui15() : FontToken::ui13(), Palette::ink(), "body", parent, true);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body->setProperty("plainText", text);
  if (!expanded) {
    body->setTextFormat(Qt::PlainText);
    return body;
  }
  // The text as it is written (escaped, its line breaks kept), with the room between its lines.
  body->setTextFormat(Qt::RichText);
  body->setText(QStringLiteral("<div style=\"white-space: pre-wrap; line-height: %1px; "
                               "-qt-line-height-type: line-distance;\">%2</div>")
                    .arg(expandedBodyLineSpacing)
                    .arg(text.toHtmlEscaped()));
  return body;
}

QVBoxLayout* rowColumn(QWidget* row, int spacing, int padding = 0) {
  auto* layout = new QVBoxLayout(row);
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->setSpacing(spacing);
  return layout;
}

// The failed reply's tinted rounded box.
class ErrorRow : public QWidget {
 public:
  static constexpr double radius = 8;
  explicit ErrorRow(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const QColor red = Palette::systemRed().current();
    painter.fillPath(shape, withOpacity(red, 0.06));
    painter.setPen(QPen(withOpacity(red, 0.15), 1));
    painter.drawPath(shape);
  }
};

QWidget* noteRow(const RowContext& context, const PassageThreadComment& comment, QWidget* parent) {
  auto* row = new QWidget(parent);
  QVBoxLayout* layout = rowColumn(row, 3);
  layout->addWidget(authorLine(QStringLiteral("person.fill"), QStringLiteral("You"), Palette::mutedInk(),
                               comment.createdAt, *context.clock, row));
  layout->addWidget(bodyText(comment.text, context.expanded, row));
  return row;
}

QWidget* replyRow(const RowContext& context, const PassageThreadComment& comment, QWidget* parent) {
  auto* row = new QWidget(parent);
  QVBoxLayout* layout = rowColumn(row, 6);
  layout->addWidget(authorLine(QStringLiteral("sparkles"), QStringLiteral("Tarnwick"), rowAccent(), comment.createdAt,
                               *context.clock, row));
  const QString text = replyText(comment);
  layout->addWidget(bodyText(text, context.expanded, row));
  const QPointer<AppState> state = context.state;
  if (comment.artifactJSON) {
    if (Result<FragmentArtifact> artifact = FragmentArtifact::fromJson(comment.artifactJSON->toUtf8())) {
      layout->addWidget(new FragmentArtifactView(
          *artifact,
          [state](int page) {
            if (state) state->jumpToPage(page);
          },
          row));
    }
  }
  const QList<PassageThreadReplyStep> cited = citedSteps(comment);
  if (!cited.isEmpty() && state) {
    layout->addWidget(new CitationCarouselView(*state, cited, context.thread.id, context.thread.quote, row));
  }
  auto* speak = new TarnwickPlainButton(QStringLiteral("Speak"), row);
  speak->setObjectName(QStringLiteral("speakReply"));
  speak->setSymbol(QStringLiteral("speaker.wave.2.fill"));
  speak->setFont(FontToken::ui10Medium());
  speak->setForeground(Palette::mutedInk());
  speak->setToolTip(QStringLiteral("Read this reply aloud"));
  speak->setEnabled(!text.trimmed().isEmpty());
  QObject::connect(speak, &QAbstractButton::clicked, row, [state, text] {
    if (state) state->speakAgentResponse(text);
  });
  layout->addWidget(speak, 0, Qt::AlignLeft);
  return row;
}

QWidget* errorRow(const RowContext& context, const PassageThreadComment& comment, QWidget* parent) {
  auto* row = new ErrorRow(parent);
  QVBoxLayout* layout = rowColumn(row, 4, 8);
  layout->addWidget(authorLine(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Agent"),
                               withOpacity(Palette::systemRed(), 0.8), comment.createdAt, *context.clock, row));
  layout->addWidget(
      makeToneLabel(comment.text, FontToken::ui12(), withOpacity(Palette::ink(), 0.85), "errorText", row, true));
  const std::optional<AgentErrorPayload> payload =
      comment.citationsJSON ? AgentErrorPayload::fromJson(comment.citationsJSON->toUtf8()) : std::nullopt;
  if (payload) {
    auto* retry = new TarnwickPlainButton(QStringLiteral("Retry"), row);
    retry->setObjectName(QStringLiteral("retryReply"));
    retry->setSymbol(QStringLiteral("arrow.clockwise"));
    retry->setFont(FontToken::ui10Semibold());
    retry->setForeground(rowAccent());
    const QPointer<AppState> state = context.state;
    const QString threadId = context.thread.id;
    const std::function<QString()> documentContext = context.documentContext;
    const QString retryText = payload->retryText;
    QObject::connect(retry, &QAbstractButton::clicked, row, [state, threadId, documentContext, retryText] {
      if (!state) return;
      // A failed request to continue had nothing to record: it asks to continue again.
      QCoro::Task<std::optional<QList<PassageThreadReplyStep>>> retrying = state->requestPassageThreadReply(
          threadId, retryText, documentContext ? documentContext() : QString(), state->threadReplyProvider(),
          QPointer<PassageThreadStore>(state->passageThreads.get()), true, !retryText.trimmed().isEmpty());
    });
    layout->addWidget(retry, 0, Qt::AlignLeft);
  }
  return row;
}

// The quiz note: one button over the whole row.
class QuizRow : public TarnwickPlainButton {
 public:
  QuizRow(const QString& title, QWidget* parent) : TarnwickPlainButton(QString(), parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(new SymbolGlyph(QStringLiteral("questionmark.circle.fill"), FontToken::ui13(), rowAccent(), this), 0,
                   Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(
        makeToneLabel(QStringLiteral("Quiz"), FontToken::ui10Semibold(), Palette::mutedInk(), "quiz", this));
    text->addWidget(makeToneLabel(title, FontToken::ui13Medium(), Palette::ink(), "quizTitle", this));
    row->addLayout(text, 1);
    row->addWidget(new SymbolGlyph(QStringLiteral("arrow.right"), FontToken::ui10Semibold(), Palette::mutedInk(), this),
                   0, Qt::AlignVCenter);
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  void paintLabel(QPainter&, const QRectF&) override {}
};

QWidget* quizRow(const RowContext& context, const PassageThreadComment& comment, QWidget* parent) {
  const std::optional<PassageThreadQuizAction> action =
      comment.citationsJSON ? PassageThreadQuizAction::fromJson(comment.citationsJSON->toUtf8()) : std::nullopt;
  auto* row = new QuizRow(action ? QStringLiteral("Open quiz · ") + action->label : comment.text, parent);
  row->setObjectName(QStringLiteral("openQuiz"));
  row->setEnabled(action.has_value());
  const QPointer<AppState> state = context.state;
  if (action) {
    QObject::connect(row, &QAbstractButton::clicked, row, [state, quiz = *action] {
      if (state) state->openThreadQuizAction(quiz);
    });
  }
  return row;
}

}  // namespace

QWidget* makeRow(const RowContext& context, const PassageThreadComment& comment, QWidget* parent) {
  QWidget* row = nullptr;
  switch (rowKind(comment.authorKind)) {
    case RowKind::note: row = noteRow(context, comment, parent); break;
    case RowKind::reply: row = replyRow(context, comment, parent); break;
    case RowKind::error: row = errorRow(context, comment, parent); break;
    case RowKind::quiz: row = quizRow(context, comment, parent); break;
  }
  row->setProperty("commentId", comment.id);
  row->setProperty("rowKind", int(rowKind(comment.authorKind)));
  if (row->objectName().isEmpty()) row->setObjectName(QStringLiteral("threadRow"));
  return row;
}

}  // namespace ThreadConversation

ThreadThinkingIndicator::ThreadThinkingIndicator(Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
  setObjectName(QStringLiteral("thinkingIndicator"));
  setAccessibleName(QStringLiteral("Agent is thinking"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  shownPhrase_ = phrase();
}

double ThreadThinkingIndicator::phraseOpacity() const {
  return fade_ && fade_->state() == QAbstractAnimation::Running ? fade_->currentValue().toDouble() : 1.0;
}

void ThreadThinkingIndicator::followPhrase(bool fade) {
  const QString now = phrase();
  if (now == shownPhrase_) return;
  if (!fade || ReduceMotion::enabled()) {
    if (fade_) fade_->stop();
    fadingPhrase_.clear();
    shownPhrase_ = now;
    return;
  }
  fadingPhrase_ = shownPhrase_;
  shownPhrase_ = now;
  if (!fade_) {
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(int(phraseFade.count()));
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(fade_, &QAbstractAnimation::finished, this, [this] {
      fadingPhrase_.clear();
      update();
    });
  }
  fade_->stop();
  fade_->start();
}

double ThreadThinkingIndicator::now() const { return ThreadConversation::referenceSeconds(clock_.wallNow()); }

QString ThreadThinkingIndicator::phrase() const { return ThreadConversation::thinkingPhrase(now()); }

QList<double> ThreadThinkingIndicator::opacities() const {
  const double t = now();
  return {ThreadConversation::dotOpacity(t, 0), ThreadConversation::dotOpacity(t, 1),
          ThreadConversation::dotOpacity(t, 2)};
}

QSize ThreadThinkingIndicator::sizeHint() const {
  const QFontMetrics metrics(FontToken::ui10());
  return QSize(3 * dotSize + 2 * 3 + 8 + metrics.horizontalAdvance(QStringLiteral("Grounding citations…")),
               metrics.height() + 8);
}

void ThreadThinkingIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown again, it starts at the phrase of the moment.
  followPhrase(false);
  timer_ = clock_.startRepeating(tick, this, [this] {
    followPhrase(true);
    update();
  });
}

void ThreadThinkingIndicator::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.reset();
}

void ThreadThinkingIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QList<double> dots = opacities();
  const double middle = height() / 2.0;
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    painter.setBrush(withOpacity(Palette::accent(), dots.at(i)));
    painter.drawEllipse(QRectF(i * (dotSize + 3), middle - dotSize / 2.0, dotSize, dotSize));
  }
  painter.setFont(FontToken::ui10());
  const int x = 3 * dotSize + 2 * 3 + 8;
  const QRect text(x, 0, width() - x, height());
  const double shown = phraseOpacity();
  if (shown < 1 && !fadingPhrase_.isEmpty()) {
    painter.setPen(withOpacity(Palette::mutedInk(), 1 - shown).current());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fadingPhrase_);
  }
  painter.setPen(withOpacity(Palette::mutedInk(), shown).current());
  painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shownPhrase_);
}
