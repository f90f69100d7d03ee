/*
 * Builds the quiz's column of controls and turns presses into controller calls. A fixed table
 * supplies the rows, and the column makes one button for each in table order. When the store
 * changes, refresh() sets titles, icons and enabled states from it; a press goes through run(),
 * which touches no button itself and leaves the display to the next store change. Buttons are
 * looked up by position, so the table and the Control enumerators must keep the same order.
 */
#include "quiz/views/QuizControlsColumn.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ToneLabel.h"
#include "platform/Symbols.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int controlRowPadding = 10;
constexpr int controlRowSpacing = 8;
constexpr double controlRowRadius = 7;
constexpr double controlsTintOpacity = 0.26;
// The modal's corner radius: the column lies in its bottom trailing corner.
constexpr double controlsCornerRadius = 14;

// One line of the table: the control a press runs, the object name of its button, and the icon,
// title and key hint it starts with. Titles and hints are read as UTF-8, which the arrow in the
// first hint needs.
struct QuizControlRow {
  QuizControlsColumn::Control control;
  const char* name;
  const char* icon;
  const char* title;
  const char* hint;
};

// Before the divider, then after it; titles and icons that change are set by refresh().
constexpr QuizControlRow quizControlRows[] = {
    {QuizControlsColumn::Control::next, "nextControl", "forward.end", "Skip question", "↩"},
    {QuizControlsColumn::Control::previous, "previousControl", "arrow.left", "Previous", "B"},
    {QuizControlsColumn::Control::hint, "hintControl", "lightbulb", "Hint", "H"},
    {QuizControlsColumn::Control::source, "sourceControl", "doc.text.magnifyingglass", "Show source", "R"},
    {QuizControlsColumn::Control::jump, "jumpControl", "arrow.up.forward.square", "Jump to source", "G"},
    {QuizControlsColumn::Control::readAloud, "readAloudControl", "speaker.wave.2", "Read aloud", "Click"},
    {QuizControlsColumn::Control::copy, "copyControl", "doc.on.doc", "Copy question", "C"},
    {QuizControlsColumn::Control::continuous, "continuousControl", "infinity.circle", "Continuous: Off", ""},
    {QuizControlsColumn::Control::retry, "retryControl", "arrow.counterclockwise", "Retry quiz", "Y"},
    {QuizControlsColumn::Control::exit, "exitControl", "xmark", "Exit quiz", "X"},
};
// Rows 0 to 6, next to copy, stand above the divider, and row 7, continuous, is the first below
// it. A row added above the divider must raise this number.
constexpr int quizControlsBeforeDivider = 7;
}  // namespace

QuizControlButton::QuizControlButton(const QString& icon, const QString& title, const QString& hint, bool primary,
                                     QWidget* parent)
    : TarnwickPlainButton(title, parent), icon_(icon), hint_(hint), primary_(primary) {
  setFont(FontToken::ui11Semibold());
  setPadding(QMargins(controlRowPadding, 0, controlRowPadding, 0));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Made for every row, whatever its icon, so that setRow() only has to show or hide it.
  spinner_ = new ActivitySpinner(iconFrame - 3, primary ? QColor(Qt::black) : Palette::ink().current(), this);
  spinner_->setVisible(icon_ == QLatin1String("progress"));
  placeSpinner();
}

// Changes only the icon and title; the hint and the primary look stay as built. The early return
// spares a repaint, since refresh() calls this for several rows at every store change, mostly with
// what they already show.
void QuizControlButton::setRow(const QString& icon, const QString& title) {
  if (icon == icon_ && title == text()) return;
  icon_ = icon;
  setText(title);
  spinner_->setVisible(icon_ == QLatin1String("progress"));
  update();
}

// The width at which nothing is elided: with a title 80 wide and a hint 10 wide, 15 + 8 + 80 + 8 +
// 10 = 121. An empty hint adds no width of its own, but its spacing of 8 still counts.
QSize QuizControlButton::labelSize() const {
  const QFontMetrics metrics = fontMetrics();
  const int hintWidth = hint_.isEmpty() ? 0 : QFontMetrics(FontToken::mono12()).horizontalAdvance(hint_);
  return QSize(iconFrame + controlRowSpacing + metrics.horizontalAdvance(text()) + controlRowSpacing + hintWidth,
               metrics.height());
}

// The width is the base class's; only the height is raised to the row minimum, so a larger font
// can still make the row taller than 34.
QSize QuizControlButton::sizeHint() const {
  const QSize label = TarnwickPlainButton::sizeHint();
  return QSize(label.width(), std::max(label.height(), minimumRowHeight));
}

// Asks only for the icon and the side padding, 15 + 2 * 10 = 35. The fixed-width column can
// therefore squeeze a row below its full title, which paintLabel() then elides.
QSize QuizControlButton::minimumSizeHint() const { return QSize(iconFrame + 2 * controlRowPadding, minimumRowHeight); }

// Paints the fill, icon, title and hint itself. The opacity is set once on the painter and so
// fades them all together, and save() and restore() keep it, the font and the pen from leaking
// into the caller's painting.
void QuizControlButton::paintLabel(QPainter& painter, const QRectF& rect) {
  painter.save();
  painter.setOpacity(rowOpacity());
  if (primary_) {
    QPainterPath shape;
    // The accent covers the whole button, hence this->rect(); the parameter of the same name is
    // only the area for the label.
    shape.addRoundedRect(QRectF(this->rect()), controlRowRadius, controlRowRadius);
    painter.fillPath(shape, Palette::accent());
  }
  const QColor ink = primary_ ? QColor(Qt::black) : Palette::ink().current();
  const QColor hintInk = primary_ ? withOpacity(QColor(Qt::black), 0.65) : Palette::mutedInk().current();
  const QRectF iconRect(rect.left(), rect.center().y() - iconFrame / 2.0, iconFrame, iconFrame);
  // For "progress" the child spinner stands in the icon's frame, so no glyph is drawn beneath it.
  if (icon_ != QLatin1String("progress")) {
    const QPixmap glyph = Symbols::glyph(icon_, iconFrame - 2, ink, painter.device()->devicePixelRatioF());
    // The pixmap is made for the device's pixel ratio, so it is centred by its logical size; its
    // raw pixel size would put it off centre on a scaled display.
    const QSizeF drawn = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF(iconRect.center().x() - drawn.width() / 2, iconRect.center().y() - drawn.height() / 2),
                       glyph);
  }
  const QFont hintFont = FontToken::mono12();
  const double hintWidth = hint_.isEmpty() ? 0 : QFontMetricsF(hintFont).horizontalAdvance(hint_);
  const double titleLeft = iconRect.right() + controlRowSpacing;
  // At least 2 between the title and the hint; the title gives way first.
  const double titleWidth = std::max(0.0, rect.right() - hintWidth - 2 - titleLeft);
  painter.setFont(font());
  painter.setPen(ink);
  painter.drawText(QRectF(titleLeft, rect.top(), titleWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, int(titleWidth)));
  if (!hint_.isEmpty()) {
    painter.setFont(hintFont);
    painter.setPen(hintInk);
    painter.drawText(QRectF(rect.right() - hintWidth, rect.top(), hintWidth, rect.height()),
                     Qt::AlignRight | Qt::AlignVCenter, hint_);
  }
  painter.restore();
}

// Centres the spinner in the frame that paintLabel() uses for the icon. A spinner 12 wide lands at
// 10 + (15 - 12) / 2 = 11, by integer division. The vertical position depends on the row's height,
// so every resize places it again.
void QuizControlButton::placeSpinner() {
  const int left = controlRowPadding + (iconFrame - spinner_->width()) / 2;
  spinner_->move(left, (height() - spinner_->height()) / 2);
}

void QuizControlButton::resizeEvent(QResizeEvent* event) {
  TarnwickPlainButton::resizeEvent(event);
  placeSpinner();
}

void QuizControlButton::changeEvent(QEvent* event) {
  TarnwickPlainButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    // The spinner is a widget of its own: it fades with the row.
    if (isEnabled()) {
      // Setting another effect, or none, deletes the one installed before. That is why a new
      // effect is made at each disabling and no pointer to it is kept.
      spinner_->setGraphicsEffect(nullptr);
    } else {
      auto* faded = new QGraphicsOpacityEffect(spinner_);
      faded->setOpacity(disabledOpacity);
      spinner_->setGraphicsEffect(faded);
    }
    update();
  }
}

// Builds the rows once from the table; later changes only alter them. The store connection comes
// after all buttons and the footer exist, because refresh() uses them, and the closing refresh()
// replaces the table's starting titles with the store's state.
QuizControlsColumn::QuizControlsColumn(const QuizViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
  setObjectName(QStringLiteral("controlsColumn"));
  setFixedWidth(columnWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(10);
  column->addWidget(makeToneLabel(QStringLiteral("CONTROLS"), FontToken::ui10Semibold(), Palette::mutedInk(),
                                  "controlsHeading", this));
  int placed = 0;
  for (const QuizControlRow& row : quizControlRows) {
    // The count is compared before it is raised, so the divider goes in just ahead of row 7.
    if (placed++ == quizControlsBeforeDivider) {
      auto* divider = new QWidget(this);
      auto* padded = new QVBoxLayout(divider);
      padded->setContentsMargins(0, 4, 0, 4);
      padded->addWidget(new DividerLine(Qt::Horizontal, 1, divider));
      column->addWidget(divider);
    }
    auto* button = new QuizControlButton(QString::fromUtf8(row.icon), QString::fromUtf8(row.title),
                                         QString::fromUtf8(row.hint), row.control == Control::next, this);
    button->setObjectName(QLatin1String(row.name));
    connect(button, &QAbstractButton::clicked, this, [this, control = row.control] { run(control); });
    column->addWidget(button);
    // The place in this list is what button() looks up, so rows are only appended, in table order.
    buttons_ << button;
  }
  column->addStretch(1);
  footer_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "controlsFooter", this);
  column->addWidget(footer_);
  if (QuizStore* quiz = environment_.quiz) connect(quiz, &QuizStore::changed, this, &QuizControlsColumn::refresh);
  refresh();
}

// Uses the enumerator's number as the position: previous is 1 and finds the second row. A position
// outside the list gives null.
QuizControlButton* QuizControlsColumn::button(Control control) const { return buttons_.value(int(control)); }

QString QuizControlsColumn::footerText() const { return footer_->text(); }

QString QuizControlsColumn::nextTitle(const QuizStore& quiz) {
  // The last question is the one whose index plus one equals the count, such as index 5 of 6. On
  // earlier questions generation goes unmentioned, as there is still a question to move on to.
  if (quiz.continuousGenerating() && quiz.index() + 1 == quiz.questions().size()) {
    return QStringLiteral("Generating…");
  }
  const QuizQuestionState* current = quiz.currentQuestion();
  return current && current->isAnswered() ? QStringLiteral("Next question") : QStringLiteral("Skip question");
}

// Brings the rows that can change in line with the store, and does nothing without one. A missing
// current question counts as unanswered, which leaves the jump disabled and the footer asking for
// a choice.
void QuizControlsColumn::refresh() {
  const QuizStore* quiz = environment_.quiz;
  if (!quiz) return;
  const QuizQuestionState* current = quiz->currentQuestion();
  const bool answered = current && current->isAnswered();
  // The same test as in nextTitle(), so the row is disabled exactly while it reads "Generating…";
  // change both together.
  const bool generatingLast = quiz->continuousGenerating() && quiz->index() + 1 == quiz->questions().size();

  QuizControlButton* next = button(Control::next);
  next->setRow(answered ? QStringLiteral("arrow.right") : QStringLiteral("forward.end"), nextTitle(*quiz));
  next->setEnabled(!generatingLast);
  button(Control::previous)->setEnabled(quiz->index() != 0);
  button(Control::source)
      ->setRow(QStringLiteral("doc.text.magnifyingglass"),
               quiz->showSource() ? QStringLiteral("Hide source") : QStringLiteral("Show source"));
  button(Control::jump)->setEnabled(answered);

  QuizControlButton* readAloud = button(Control::readAloud);
  // Loading is tested before playing, and it alone disables the row. While audio plays the row
  // stays enabled, since pressing it is how the reader stops the sound.
  if (quiz->questionAudioLoading()) {
    readAloud->setRow(QStringLiteral("progress"), QStringLiteral("Loading voice…"));
  } else if (quiz->liveAudioPlaying()) {
    readAloud->setRow(QStringLiteral("stop.fill"), QStringLiteral("Stop"));
  } else {
    readAloud->setRow(QStringLiteral("speaker.wave.2"), QStringLiteral("Read aloud"));
  }
  readAloud->setEnabled(!quiz->questionAudioLoading());

  const bool continuous = quiz->continuousPracticeEnabled();
  button(Control::continuous)
      ->setRow(continuous ? QStringLiteral("infinity.circle.fill") : QStringLiteral("infinity.circle"),
               continuous ? QStringLiteral("Continuous: On") : QStringLiteral("Continuous: Off"));
  footer_->setText(answered ? QStringLiteral("Press Enter to continue") : QStringLiteral("Choose with 1–4"));
}

// Does nothing without a controller. Even the cases that call static functions pass this check
// first.
void QuizControlsColumn::run(Control control) {
  QuizController* controller = environment_.controller;
  if (!controller) return;
  switch (control) {
    case Control::next: controller->nextQuestion(environment_.runtime()); break;
    case Control::previous: controller->previousQuestion(environment_.runtime()); break;
    case Control::hint: QuizController::showHint(environment_.runtime()); break;
    case Control::source: QuizController::toggleSource(environment_.runtime()); break;
    case Control::jump:
      QuizController::jumpToSource(environment_.runtime());
      // Follows the jump so that the status is taken from the viewport after it has moved.
      environment_.refreshViewportStatus();
      break;
    case Control::readAloud: controller->toggleQuestionReadAloud(environment_.runtime()); break;
    case Control::copy: QuizController::copyCurrentQuestion(environment_.runtime()); break;
    case Control::continuous: controller->toggleContinuousPractice(environment_.runtime()); break;
    case Control::retry: controller->resetQuiz(environment_.runtime()); break;
    case Control::exit: exitQuiz(); break;
  }
}

// Uses the controller unchecked, relying on run(), its only caller, to have tested it. A missing
// UI store skips just the modal steps; the quiz is still left and reported.
void QuizControlsColumn::exitQuiz() {
  // The exit opens the side panel on its quiz tab itself; the modal's own return must not.
  if (UIStore* ui = environment_.ui) {
    // Cleared before the modal closes, so that code reacting to the closing already finds it
    // false.
    ui->setRestoreQuizPanelAfterModal(false);
    ui->setActiveModal(std::nullopt);
  }
  environment_.controller->exitQuizAndReport(environment_.runtime());
}

void QuizControlsColumn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Square corners but the bottom trailing one, which follows the modal's rounded corner.
  const QRectF area(rect());
  const double r = controlsCornerRadius;
  QPainterPath shape;
  shape.moveTo(area.topLeft());
  shape.lineTo(area.topRight());
  shape.lineTo(area.right(), area.bottom() - r);
  // The arc is cut from a 28 by 28 square in the corner. It starts at 0 degrees, the right edge
  // where the line above ended, and sweeps 90 degrees clockwise to the bottom edge.
  shape.arcTo(QRectF(area.right() - 2 * r, area.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
  shape.lineTo(area.bottomLeft());
  shape.closeSubpath();
  painter.fillPath(shape, withOpacity(Palette::surface().current(), controlsTintOpacity));
}
