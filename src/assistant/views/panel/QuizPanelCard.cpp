#include "assistant/views/panel/QuizPanelCard.h"

#include "app/style/FontToken.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "assistant/views/panel/PanelGround.h"
#include "assistant/views/panel/QuizKeyBadge.h"
#include "documents/views/CodeRecallPromptView.h"
#include "documents/views/CodeSyntaxText.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizPerformanceAnalysis.h"
#include "quiz/views/QuizViewStyle.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int cardSpacing = 10;
constexpr int optionPadding = 8;
constexpr double optionRadius = 7;
constexpr int explanationLines = 6;
constexpr int excerptLines = 6;
constexpr double dimmedOpacity = 0.35;

// A symbol in a small tile on the surface, the whole tile the button.
PlainContentButton* iconTile(const QString& symbol, const QFont& font, const DynamicColor& color, QSize size,
                             double fillOpacity, const char* name, SymbolGlyph** glyph, QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setFixedSize(size);
  button->content()->setContentsMargins(0, 0, 0, 0);
  button->content()->setAlignment(Qt::AlignCenter);
  PlainContentButton::Look look;
  look.fill = Palette::surface();
  look.fillOpacity = fillOpacity;
  look.cornerRadius = 5;
  button->setLook(look);
  if (!symbol.isEmpty()) {
    *glyph = new SymbolGlyph(symbol, font, color, button);
    button->content()->addWidget(*glyph, 0, Qt::AlignCenter);
  }
  return button;
}

// Text that wraps, clamped to a number of lines, that the reader can select.
QLabel* selectableLines(const QString& text, const QFont& font, const DynamicColor& color, int lines, const char* name,
                        QWidget* parent) {
  QLabel* label = QuizViewStyle::selectableText(text, font, color, name, parent);
  label->setMaximumHeight(QFontMetrics(font).lineSpacing() * lines);
  return label;
}

}  // namespace

QuizPanelCard::QuizPanelCard(const StudyPanelEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
  setObjectName(QStringLiteral("quizPanelCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(cardSpacing);
  const QuizStore* quiz = environment_.quiz.quiz;
  if (const QuizQuestionState* question = quiz ? quiz->currentQuestion() : nullptr) build(*question);
}

QString QuizPanelCard::counterText(int index, int count, bool continuous) {
  const QString number = QStringLiteral("Q") + QString::number(index + 1);
  return continuous ? number + QStringLiteral(" · ∞") : number + QLatin1Char('/') + QString::number(count);
}

QString QuizPanelCard::typeChipText(QuizQuestionType type) {
  return QuizPerformanceAnalysis::typeLabel(std::optional(type)).toUpper();
}

void QuizPanelCard::run(const std::function<void(QuizController&, const QuizRuntime&)>& call) {
  QuizController* controller = environment_.quiz.controller;
  if (!controller) return;
  const QuizRuntime runtime = environment_.quiz.runtime();
  call(*controller, runtime);
}

void QuizPanelCard::build(const QuizQuestionState& question) {
  const QuizStore& quiz = *environment_.quiz.quiz;
  auto* column = static_cast<QVBoxLayout*>(layout());
  const bool answered = question.isAnswered();
  column->addWidget(header(question));
  if (!quiz.statusLine().isEmpty() || quiz.loadingDeeperQuestions()) column->addWidget(statusRow_ = status(question));

  if (question.questionType == QuizQuestionType::codeRecall) {
    prompt_ = new CodeRecallPromptView(question.prompt, true, this);
  } else {
    prompt_ = makeToneLabel(question.prompt, FontToken::make(13, QFont::DemiBold, FontToken::Design::serif),
                            Palette::ink(), "quizPrompt", this, true);
  }
  column->addWidget(prompt_);
  for (int position = 0; position < question.options.size(); ++position) {
    PlainContentButton* option = optionButton(question, position);
    options_ << option;
    column->addWidget(option);
  }

  if (answered) {
    const bool correct = question.selectedIndex == question.correctIndex;
    feedback_ = makeToneLabel(quiz.feedback(), FontToken::ui12Semibold(),
                              correct ? Palette::systemGreen() : Palette::systemRed(), "quizFeedback", this, true);
    column->addWidget(feedback_);
    column->addWidget(selectableLines(question.explanation, FontToken::ui12(), Palette::mutedInk(), explanationLines,
                                      "quizExplanation", this));
    answeredJump_ = quizActionButton(QStringLiteral("Jump to Source"), QStringLiteral("G"), FontToken::ui11(),
                                     QuizViewStyle::accent(), false, "answeredJumpButton", this);
    connect(answeredJump_, &QAbstractButton::clicked, this, [this] {
      run([](QuizController&, const QuizRuntime& runtime) { QuizController::jumpToSource(runtime); });
      environment_.quiz.refreshViewportStatus();
    });
    column->addWidget(answeredJump_);
  }

  column->addWidget(actionArea(answered));
  if (!quiz.hintText().isEmpty()) {
    hint_ = makeToneLabel(quiz.hintText(), FontToken::ui11(), QuizViewStyle::accent(), "quizHint", this, true);
    hint_->setContentsMargins(0, 2, 0, 0);
    column->addWidget(hint_);
  }
  if (quiz.showSource()) column->addWidget(source_ = sourceBoxFor(question));
}

QWidget* QuizPanelCard::header(const QuizQuestionState& question) {
  const QuizStore& quiz = *environment_.quiz.quiz;
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("quizCardHeader"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  counter_ =
      makeToneLabel(counterText(int(quiz.index()), int(quiz.questions().size()), quiz.continuousPracticeEnabled()),
                    FontToken::ui11Semibold(), QuizViewStyle::accent(), "quizCounter", row);
  layout->addWidget(counter_);

  auto* chip = new PanelGround({Palette::surface(), 1, std::nullopt, 1, 4}, row);
  chip->setObjectName(QStringLiteral("quizTypeChip"));
  auto* chipLayout = new QHBoxLayout(chip);
  chipLayout->setContentsMargins(6, 2, 6, 2);
  typeChip_ = makeToneLabel(typeChipText(question.questionType), FontToken::make(9.5, QFont::DemiBold),
                            Palette::mutedInk(), "quizTypeChipText", chip);
  chipLayout->addWidget(typeChip_);
  layout->addWidget(chip);

  // The speak button: a spinner while the voice loads, "stop" while it plays.
  const SettingsStore* settings = environment_.settings;
  const bool readAloud = settings && settings->quizReadAloudEnabled();
  const bool loading = quiz.questionAudioLoading();
  const bool playing = quiz.liveAudioPlaying();
  const DynamicColor speakColour = !readAloud ? withOpacity(Palette::mutedInk(), dimmedOpacity)
                                   : playing  ? QuizViewStyle::accent()
                                              : Palette::mutedInk();
  speak_ = iconTile(loading   ? QString()
                    : playing ? QStringLiteral("stop.fill")
                              : QStringLiteral("speaker.wave.2"),
                    FontToken::ui11Semibold(), speakColour, QSize(22, 20), 0.72, "speakButton", &speakSymbol_, row);
  if (loading) {
    speakSpinner_ = new ActivitySpinner(10, speakColour.current(), speak_);
    speak_->content()->addWidget(speakSpinner_, 0, Qt::AlignCenter);
  }
  speak_->setToolTip(loading   ? QStringLiteral("Loading voice")
                     : playing ? QStringLiteral("Stop speaking")
                               : QStringLiteral("Speak question"));
  speak_->setEnabled(readAloud && !loading);
  connect(speak_, &QAbstractButton::clicked, this, [this] {
    run([](QuizController& controller, const QuizRuntime& runtime) { controller.toggleQuestionReadAloud(runtime); });
  });
  layout->addWidget(speak_);
  layout->addStretch(1);

  const bool first = quiz.index() < 1;
  chevron_ = iconTile(QStringLiteral("chevron.left"), FontToken::ui10Semibold(),
                      first ? withOpacity(Palette::mutedInk(), dimmedOpacity) : Palette::mutedInk(), QSize(24, 22), 1,
                      "previousChevron", &chevronSymbol_, row);
  chevron_->setToolTip(QStringLiteral("Previous question"));
  chevron_->setEnabled(!first);
  connect(chevron_, &QAbstractButton::clicked, this, [this] {
    run([](QuizController& controller, const QuizRuntime& runtime) { controller.previousQuestion(runtime); });
  });
  layout->addWidget(chevron_);
  return row;
}

QWidget* QuizPanelCard::status(const QuizQuestionState& question) {
  const QuizStore& quiz = *environment_.quiz.quiz;
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("quizStatusRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  const bool deep = question.origin == QuizQuestionOrigin::deep;
  layout->addWidget(makeToneLabel(deep ? QStringLiteral("DEEP") : QStringLiteral("QUICK"), FontToken::ui10Semibold(),
                                  deep ? Palette::systemGreen() : QuizViewStyle::accent(), "quizOriginChip", row));
  const QString line = quiz.statusLine().isEmpty() ? QStringLiteral("Generating more questions…") : quiz.statusLine();
  layout->addWidget(makeToneLabel(line, FontToken::ui11(), Palette::mutedInk(), "quizStatusLine", row, true), 1);
  return row;
}

PlainContentButton* QuizPanelCard::optionButton(const QuizQuestionState& question, int position) {
  const bool answered = question.isAnswered();
  const bool correct = position == question.correctIndex;
  const bool chosen = question.selectedIndex == position;
  DynamicColor badgeColour = Palette::mutedInk();
  DynamicColor textColour = Palette::ink();
  PlainContentButton::Look look;
  look.fill = Palette::surface();
  look.outline = Palette::hairline();
  look.cornerRadius = optionRadius;
  if (answered) {
    if (correct) {
      badgeColour = Palette::systemGreen();
      look.fill = Palette::systemGreen();
      look.fillOpacity = 0.14;
      look.outline = Palette::systemGreen();
      look.outlineOpacity = 0.75;
    } else if (chosen) {
      badgeColour = Palette::systemRed();
      look.fill = Palette::systemRed();
      look.fillOpacity = 0.12;
      look.outline = Palette::systemRed();
      look.outlineOpacity = 0.7;
    } else {
      textColour = Palette::mutedInk();
    }
  }
  auto* button = new PlainContentButton(Qt::Horizontal, this);
  button->setObjectName(QStringLiteral("quizOption"));
  button->setText(question.options.value(position));
  button->setLook(look);
  button->content()->setContentsMargins(optionPadding, optionPadding, optionPadding, optionPadding);
  button->content()->setSpacing(8);
  button->content()->setAlignment(Qt::AlignTop);
  auto* badge = new QuizKeyBadge(QString::number(position + 1), badgeColour, chosen, button);
  badges_ << badge;
  button->content()->addWidget(badge, 0, Qt::AlignTop);
  QWidget* text = nullptr;
  if (question.questionType == QuizQuestionType::codeRecall) {
    text = new CodeSyntaxText(question.options.value(position), 11, QString(), button);
  } else {
    text =
        makeToneLabel(question.options.value(position), FontToken::ui13(), textColour, "quizOptionText", button, true);
  }
  button->content()->addWidget(text, 1);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // An answer cannot be changed from the card.
  button->setEnabled(!answered);
  connect(button, &QAbstractButton::clicked, this, [this, position] {
    run([position](QuizController& controller, const QuizRuntime& runtime) { controller.answer(position, runtime); });
  });
  return button;
}

QWidget* QuizPanelCard::actionArea(bool answered) {
  const QuizStore& quiz = *environment_.quiz.quiz;
  auto* area = new PanelGround({Palette::surface(), 0.32, std::nullopt, 1, 0}, this);
  area->setObjectName(QStringLiteral("quizActionArea"));
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);

  const bool last = quiz.index() == quiz.questions().size() - 1;
  const bool generatingNext = quiz.continuousGenerating() && last;
  const QString nextTitle = generatingNext ? QStringLiteral("Generating…")
                            : answered     ? QStringLiteral("Next Question")
                                           : QStringLiteral("Skip Question");
  next_ = quizActionButton(nextTitle, QStringLiteral("Enter"), FontToken::ui11Semibold(),
                           answered && !generatingNext ? QuizViewStyle::accent() : Palette::mutedInk(), true,
                           "nextButton", area);
  next_->setEnabled(!generatingNext);
  connect(next_, &QAbstractButton::clicked, this, [this] {
    run([](QuizController& controller, const QuizRuntime& runtime) { controller.nextQuestion(runtime); });
  });
  column->addWidget(next_);

  const bool continuous = quiz.continuousPracticeEnabled();
  continuous_ = quizActionButton(
      continuous ? QStringLiteral("Continuous Practice On") : QStringLiteral("Continuous Practice Off"),
      QStringLiteral("∞"), FontToken::ui11(), continuous ? QuizViewStyle::accent() : Palette::mutedInk(), false,
      "continuousButton", area);
  connect(continuous_, &QAbstractButton::clicked, this, [this] {
    run([](QuizController& controller, const QuizRuntime& runtime) { controller.toggleContinuousPractice(runtime); });
  });
  column->addWidget(continuous_);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  const bool first = quiz.index() < 1;
  const struct {
    Tool tool;
    const char* name;
    QString title;
    const char* key;
    double opacity;
    bool enabled;
  } tools[] = {
      {Tool::previous, "previousTool", QStringLiteral("Previous"), "B", first ? 0.5 : 1.0, !first},
      {Tool::source, "sourceTool", quiz.showSource() ? QStringLiteral("Hide Source") : QStringLiteral("Show Source"),
       "R", 1.0, true},
      {Tool::jump, "jumpTool", QStringLiteral("Jump to Source"), "G", 1.0, answered},
      {Tool::hint, "hintTool", QStringLiteral("Hint"), "H", 1.0, true},
      {Tool::copy, "copyTool", QStringLiteral("Copy Question"), "C", 1.0, true},
      {Tool::retry, "retryTool", QStringLiteral("Retry Quiz"), "Y", 1.0, true},
      {Tool::exit, "exitTool", QStringLiteral("Exit"), "X", 1.0, true},
  };
  for (const auto& tool : tools) {
    PlainContentButton* button =
        quizActionButton(tool.title, QString::fromUtf8(tool.key), FontToken::ui11(),
                         withOpacity(Palette::mutedInk(), tool.opacity), false, tool.name, area);
    button->setMinimumWidth(10);
    button->setEnabled(tool.enabled);
    const int index = int(tools_.size());
    grid->addWidget(button, index / 2, index % 2);
    tools_ << button;
    connect(button, &QAbstractButton::clicked, this, [this, which = tool.tool] {
      switch (which) {
        case Tool::previous:
          run([](QuizController& controller, const QuizRuntime& runtime) { controller.previousQuestion(runtime); });
          break;
        case Tool::source:
          run([](QuizController&, const QuizRuntime& runtime) { QuizController::toggleSource(runtime); });
          break;
        case Tool::jump:
          run([](QuizController&, const QuizRuntime& runtime) { QuizController::jumpToSource(runtime); });
          environment_.quiz.refreshViewportStatus();
          break;
        case Tool::hint:
          run([](QuizController&, const QuizRuntime& runtime) { QuizController::showHint(runtime); });
          break;
        case Tool::copy:
          run([](QuizController&, const QuizRuntime& runtime) { QuizController::copyCurrentQuestion(runtime); });
          break;
        case Tool::retry:
          run([](QuizController& controller, const QuizRuntime& runtime) { controller.resetQuiz(runtime); });
          break;
        case Tool::exit:
          // Reports "Exited quiz" itself.
          run([](QuizController& controller, const QuizRuntime& runtime) { controller.exitQuizAndReport(runtime); });
          break;
      }
    });
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  return area;
}

QWidget* QuizPanelCard::sourceBoxFor(const QuizQuestionState& question) {
  auto* box = new PanelGround({Palette::surface(), 1, Palette::hairline(), 1, 7}, this);
  box->setObjectName(QStringLiteral("quizSourceBox"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(
      makeToneLabel(QStringLiteral("SOURCE"), FontToken::ui10Semibold(), Palette::mutedInk(), "sourceTitle", box));
  header->addStretch(1);
  sourcePage_ = new PlainContentButton(Qt::Horizontal, box);
  sourcePage_->setObjectName(QStringLiteral("sourcePageButton"));
  const QString page = QStringLiteral("p.") + QString::number(question.pageIndex + 1);
  sourcePage_->setText(page);
  sourcePage_->content()->setContentsMargins(0, 0, 0, 0);
  sourcePage_->content()->addWidget(
      makeToneLabel(page, FontToken::ui10(), QuizViewStyle::accent(), "sourcePage", sourcePage_));
  connect(sourcePage_, &QAbstractButton::clicked, this,
          [this, pageIndex = question.pageIndex] { environment_.showPage(pageIndex); });
  header->addWidget(sourcePage_);
  column->addLayout(header);
  column->addWidget(selectableLines(question.sourceExcerpt, FontToken::make(10.8, QFont::Normal), Palette::mutedInk(),
                                    excerptLines, "sourceExcerpt", box));
  return box;
}
