#include "shell/views/HotkeyToastView.h"

#include "app/style/Palette.h"

HotkeyToastView::HotkeyToastView(const StatusEvent& event, QWidget* parent)
    : StatusToastView(event, Chrome{8, 32, 420, 0.76, 0.08}, parent) {
  setObjectName(QStringLiteral("hotkeyToast"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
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
