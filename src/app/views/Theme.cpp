#include "app/views/Theme.h"

#include "app/style/FontToken.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace {
QString cssHex(const QColor& color) { return color.name(color.alpha() < 255 ? QColor::HexArgb : QColor::HexRgb); }
}  // namespace

namespace Theme {
QString styleSheet(Appearance a) {
  const auto c = [a](const DynamicColor& color) { return cssHex(color.resolve(a)); };
  return QStringLiteral(
             "QMainWindow, QDialog { background: %1; }\n"
             "QWidget { color: %2; }\n"
             "QLabel#statusLine { color: %3; background: %4; border-top: 1px solid %5; padding: 3px 10px; }\n"
             "QToolTip { color: %2; background: %6; border: 1px solid %5; }\n"
             // The style's own separator is a shade of the window colour, all but lost on dark.
             "QMenu::separator { height: 1px; background: %5; margin: 4px 8px; }\n")
      .arg(c(Palette::windowBackground()), c(Palette::ink()), c(Palette::mutedInk()), c(Palette::canvas()),
           c(Palette::hairline()), c(Palette::surface()));
}

void apply(QApplication& app, Appearance appearance) {
  Palette::setAppearance(appearance);
  QPalette palette;
  const auto r = [appearance](const DynamicColor& color) { return color.resolve(appearance); };
  palette.setColor(QPalette::Window, r(Palette::windowBackground()));
  palette.setColor(QPalette::WindowText, r(Palette::ink()));
  palette.setColor(QPalette::Base, r(Palette::paper()));
  palette.setColor(QPalette::AlternateBase, r(Palette::surface()));
  palette.setColor(QPalette::Text, r(Palette::ink()));
  palette.setColor(QPalette::Button, r(Palette::surface()));
  palette.setColor(QPalette::ButtonText, r(Palette::ink()));
  palette.setColor(QPalette::PlaceholderText, r(Palette::mutedInk()));
  palette.setColor(QPalette::Mid, r(Palette::hairline()));
  palette.setColor(QPalette::Highlight, Palette::accent());
  palette.setColor(QPalette::HighlightedText, QColor(Qt::black));
  palette.setColor(QPalette::Link, Palette::accent());
  palette.setColor(QPalette::ToolTipBase, r(Palette::surface()));
  palette.setColor(QPalette::ToolTipText, r(Palette::ink()));
  const QString sheet = styleSheet(appearance);
  // Applying again what is in place would only repolish every widget: start-up asks for the
  // appearance from several places, and each repolish costs the first page time.
  if (app.palette() == palette && app.font() == FontToken::ui13() && app.styleSheet() == sheet) return;
  app.setPalette(palette);
  app.setFont(FontToken::ui13());
  app.setStyleSheet(sheet);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
  }
  // Views with colours of their own take the new appearance on this event, which the application
  // palette's change does not deliver to widgets here.
  QEvent change(QEvent::ApplicationPaletteChange);
  for (QWidget* widget : QApplication::allWidgets()) QCoreApplication::sendEvent(widget, &change);
}
}  // namespace Theme
