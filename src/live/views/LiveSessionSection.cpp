/*
 * Shows the session's title, its first few goals and a button that asks for suggestions. The title
 * has two forms in one row, a label with Edit and a field with Done, and editing_ decides which is
 * visible. Typing goes to the store at each keystroke and then to the save action, so leaving the
 * field has nothing left to save. Changes in the store come back through refresh(), which updates
 * both forms whichever is on show and rebuilds the goal rows only when their texts differ.
 */
#include "live/views/LiveSessionSection.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "live/LiveModeStore.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
// The spinner's natural side before it is scaled down.
constexpr double sessionSectionSpinnerSide = 16;
}  // namespace

LiveSessionSection::LiveSessionSection(LiveModeStore& store, LivePanelActions actions, QWidget* parent)
    : QWidget(parent), store_(&store), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("sessionSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(7);

  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  title_ = new ClampedTextLabel(QString(), 2, Palette::ink(), this);
  title_->setObjectName(QStringLiteral("sessionTitle"));
  title_->setFont(FontToken::ui11Semibold());
  title_->setToolTip(QStringLiteral("Click to edit session title"));
  title_->setCursor(Qt::PointingHandCursor);
  // The label is watched for mouse releases, so that a click on it starts editing just as the Edit
  // button does.
  title_->installEventFilter(this);
  row->addWidget(title_, 1);
  edit_ = new TarnwickPlainButton(QStringLiteral("Edit"), this);
  edit_->setObjectName(QStringLiteral("editTitle"));
  edit_->setFont(FontToken::ui10Semibold());
  edit_->setForeground(Palette::mutedInk());
  connect(edit_, &QAbstractButton::clicked, this, &LiveSessionSection::beginTitleEditing);
  row->addSpacing(4);
  row->addWidget(edit_, 0, Qt::AlignVCenter);

  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("sessionTitleField"));
  field_->setPlaceholderText(QStringLiteral("Name this session..."));
  field_->setFont(FontToken::ui11());
  // Only the user's typing saves: a name that arrives from the model is shown, not written back.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!store_) return;
    // The store is updated first, because saveIntent() is given no text of its own.
    store_->setSessionDescription(text);
    if (actions_.saveIntent) actions_.saveIntent();
  });
  connect(field_, &QLineEdit::returnPressed, this, &LiveSessionSection::endTitleEditing);
  row->addWidget(field_, 1, Qt::AlignVCenter);
  done_ = new TarnwickPlainButton(QStringLiteral("Done"), this);
  done_->setObjectName(QStringLiteral("doneTitle"));
  done_->setFont(FontToken::ui10Semibold());
  done_->setForeground(Palette::accent());
  connect(done_, &QAbstractButton::clicked, this, &LiveSessionSection::endTitleEditing);
  row->addWidget(done_, 0, Qt::AlignVCenter);

  suggest_ = new TarnwickPlainButton(QString(), this);
  suggest_->setObjectName(QStringLiteral("suggestIntent"));
  suggest_->setFont(FontToken::ui10Semibold());
  suggest_->setForeground(Palette::accent());
  suggest_->setFixedSize(suggestSide, suggestSide);
  suggest_->setToolTip(QStringLiteral("Suggest session description and goals"));
  connect(suggest_, &QAbstractButton::clicked, this, [this] {
    if (actions_.suggestSessionIntent) actions_.suggestSessionIntent();
  });
  auto* centre = new QGridLayout(suggest_);
  centre->setContentsMargins(0, 0, 0, 0);
  spinner_ =
      new ActivitySpinner(sessionSectionSpinnerSide * suggestSpinnerScale, Palette::mutedInk().current(), suggest_);
  // The spinner lies on top of the button, so it lets mouse events through to it.
  spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
  centre->addWidget(spinner_, 0, 0, Qt::AlignCenter);
  row->addWidget(suggest_, 0, Qt::AlignVCenter);
  layout->addLayout(row);

  goals_ = new QWidget(this);
  goals_->setObjectName(QStringLiteral("sessionGoals"));
  goalsLayout_ = new QVBoxLayout(goals_);
  goalsLayout_->setContentsMargins(0, 0, 0, 0);
  goalsLayout_->setSpacing(3);
  layout->addWidget(goals_);

  connect(&store, &Store::changed, this, &LiveSessionSection::refresh);
  // Both forms were added to the same row, so one pair must be hidden before the section is shown.
  showTitleForm();
  refresh();
}

// Trimming is used for the test alone: a description of spaces gives the untitled name, while "
// Standup " is shown with its spaces.
QString LiveSessionSection::displayedTitle(const QString& description) {
  return description.trimmed().isEmpty() ? untitledSession : description;
}

QStringList LiveSessionSection::shownGoalTexts() const { return shownGoals_; }

// The field must be visible before it can take the focus, so the form is switched first and the
// focus asked for afterwards.
void LiveSessionSection::beginTitleEditing() {
  editing_ = true;
  showTitleForm();
  focusTitleField();
}

// Reached by Return as well as Done. The text is already in the store, so there is no cancelling:
// what was typed stays.
void LiveSessionSection::endTitleEditing() {
  editing_ = false;
  showTitleForm();
}

void LiveSessionSection::showTitleForm() {
  title_->setVisible(!editing_);
  edit_->setVisible(!editing_);
  field_->setVisible(editing_);
  done_->setVisible(editing_);
}

void LiveSessionSection::focusTitleField() {
  // Two turns later, once the field is shown and laid out, it takes the focus with its whole
  // text selected, so typing replaces the name.
  QMetaObject::invokeMethod(
      this,
      [self = QPointer<LiveSessionSection>(this)] {
        // Editing can end, or the section go away, while the call waits in the queue. Both turns
        // test for it, so a hidden field does not take the focus.
        if (!self || !self->editing_) return;
        self->field_->setFocus(Qt::OtherFocusReason);
        QMetaObject::invokeMethod(
            self,
            [self] {
              if (!self || !self->editing_) return;
              self->field_->setFocus(Qt::OtherFocusReason);
              self->field_->selectAll();
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void LiveSessionSection::refresh() {
  if (!store_) return;
  title_->setText(displayedTitle(store_->sessionDescription()));
  // Setting the same text again would send the cursor to the end and drop the selection and undo
  // history, which would disturb someone typing in the middle of the name.
  if (field_->text() != store_->sessionDescription()) field_->setText(store_->sessionDescription());
  const bool updating = store_->intentUpdating();
  suggest_->setEnabled(!updating);
  // The symbol is emptied while an update runs, leaving the button's centre to the spinner. The
  // button is disabled for that time, so a second request cannot be started from it.
  suggest_->setSymbol(updating ? QString() : QStringLiteral("wand.and.stars"));
  spinner_->setVisible(updating);

  const QStringList goals = store_->sessionGoals().mid(0, shownGoals);
  // Must come before the return below: on the first pass with no goals the lists are both empty
  // and match, and the empty container would otherwise stay visible and take up spacing.
  goals_->setVisible(!goals.isEmpty());
  // Other changes in the store end here and keep the goal rows. The comparison is with the
  // shortened list, so a change to a goal beyond the limit rebuilds nothing.
  if (goals == shownGoals_) return;
  shownGoals_ = goals;
  // takeAt() hands over the layout item but leaves the row widget with its parent, so both are
  // disposed of. The widget is read from the item before the item is deleted.
  while (QLayoutItem* item = goalsLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  for (const QString& goal : goals) {
    auto* goalRow = new QWidget(goals_);
    goalRow->setObjectName(QStringLiteral("goal"));
    auto* line = new QHBoxLayout(goalRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    // Bullet and text are both aligned to the top, so the bullet stays beside the first line of a
    // goal that takes several.
    line->addWidget(makeToneLabel(QStringLiteral("•"), FontToken::ui10(), Palette::mutedInk(), "bullet", goalRow), 0,
                    Qt::AlignTop);
    line->addWidget(makeToneLabel(goal, FontToken::ui10(), Palette::mutedInk(), "goalText", goalRow, true), 1,
                    Qt::AlignTop);
    goalsLayout_->addWidget(goalRow);
  }
}

bool LiveSessionSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == title_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    beginTitleEditing();
    // The release is used up here and does not reach the label. Other events on the title go on as
    // usual.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
