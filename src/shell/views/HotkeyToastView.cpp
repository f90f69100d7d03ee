/*
 * Adapts the status toast to keyboard actions by supplying its chrome, its symbol and colour, and
 * an optional button. eventChanged() rebuilds the button from the current event, and a click on it
 * leaves as actionTriggered() with the target of that event.
 */
#include "shell/views/HotkeyToastView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"

#include <QHBoxLayout>

StatusToastView::Chrome HotkeyToastView::chromeFor(const StatusEvent& event) {
  return {8, 32, event.level == StatusLevel::error ? failureMaximumWidth : 420, 0.76, 0.08};
}

HotkeyToastView::HotkeyToastView(const StatusEvent& event, QWidget* parent)
    : StatusToastView(event, chromeFor(event), parent) {
  setObjectName(QStringLiteral("hotkeyToast"));
  // Called here because virtual calls made while the base is being constructed would not reach
  // this class's overrides.
  refresh();
}

std::pair<QString, QColor> HotkeyToastView::symbolFor(const StatusEvent& event) const {
  QString symbol;
  switch (event.level) {
    case StatusLevel::info: symbol = QStringLiteral("keyboard"); break;
    case StatusLevel::warning: symbol = QStringLiteral("exclamationmark.circle.fill"); break;
    case StatusLevel::error: symbol = QStringLiteral("exclamationmark.triangle.fill"); break;
  }
  if (event.icon) symbol = *event.icon;
  // The level picks the colour, also for an event that brings its own symbol.
  const QColor color = event.level == StatusLevel::error ? Palette::systemRed().current() : Palette::accent();
  return {symbol, color};
}

void HotkeyToastView::eventChanged() {
  // The old button carries the previous event's label and target, so it is replaced, not updated.
  // Deleting null on the first run does nothing.
  delete actionButton_;
  actionButton_ = nullptr;
  const std::optional<StatusAction>& action = event().action;
  // Only a toast with something to press keeps the pointer; any other only tells.
  setAttribute(Qt::WA_TransparentForMouseEvents, !action);
  if (!action) return;
  actionButton_ = new TarnwickPlainButton(action->label, this);
  actionButton_->setObjectName(QStringLiteral("actionButton"));
  actionButton_->setFont(FontToken::ui12Semibold());
  actionButton_->setForeground(Palette::accent());
  // The handler holds its own copy, so it does not depend on the event staying alive.
  const QString target = action->target;
  connect(actionButton_, &QAbstractButton::clicked, this, [this, target] { emit actionTriggered(target); });
  row()->addWidget(actionButton_, 0, Qt::AlignVCenter);
}
