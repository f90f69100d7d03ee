/*
 * Keeps one palette role of a widget in step with the appearance through a child object that
 * filters the widget's events. The colour is set once when the filter is made and checked again at
 * each ApplicationPaletteChange event the widget receives.
 */
#include "app/views/controls/AppearanceColour.h"

#include <QEvent>
#include <QWidget>

namespace {
// Lives as the widget's child, so it goes with the widget.
class AppearanceColourFollower : public QObject {
 public:
  AppearanceColourFollower(QWidget* widget, QPalette::ColorRole role, const DynamicColor& color)
      : QObject(widget), widget_(widget), role_(role), color_(color) {
    widget->installEventFilter(this);
    apply();
  }

  void apply() {
    const QColor wanted = color_.current();
    QPalette colours = widget_->palette();
    // An equal colour is skipped to spare the widget a needless palette change. The attribute must
    // be set too: a colour that matches only because it is inherited would change with the
    // parent's palette.
    if (colours.color(role_) == wanted && widget_->testAttribute(Qt::WA_SetPalette)) return;
    colours.setColor(role_, wanted);
    widget_->setPalette(colours);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The theme sets the appearance before it changes the application palette.
    if (watched == widget_ && event->type() == QEvent::ApplicationPaletteChange) apply();
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* widget_;
  QPalette::ColorRole role_;
  DynamicColor color_;
};
}  // namespace

void followAppearance(QWidget* widget, QPalette::ColorRole role, const DynamicColor& color, bool fillBackground) {
  if (!widget) return;
  if (fillBackground) widget->setAutoFillBackground(true);
  new AppearanceColourFollower(widget, role, color);
}
