/*
 * Gives the settings window's custom controls a screen-reader interface that presents them as
 * buttons with a spoken value. install() registers a factory, which Qt asks for an interface by
 * class name. setValue() stores the value as a dynamic property on the widget, and the interface
 * reads that property whenever it is queried.
 */
#include "settings_ui/views/SettingsAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace {
constexpr const char* settingsAccessibleValueProperty = "accessibleValue";

class SettingsControlAccessible : public QAccessibleWidget {
 public:
  explicit SettingsControlAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return SettingsAccessible::value(widget());
    // Passes on the accessible name alone, without the base class's fallbacks, so a control has to
    // set one to be announced by name.
    if (kind == QAccessible::Name) return widget()->accessibleName();
    return QAccessibleWidget::text(kind);
  }

  QStringList actionNames() const override { return {pressAction()}; }

  void doAction(const QString& name) override {
    // A widget that is not a button, or is disabled, ignores the press.
    auto* button = qobject_cast<QAbstractButton*>(widget());
    if (name == pressAction() && button && button->isEnabled()) button->click();
  }
};

QAccessibleInterface* settingsControlAccessible(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  // Compared with the meta-object's class name as text, so renaming either class means changing it
  // here too. Returning null leaves the object to Qt's other factories.
  if (className != QLatin1String("TarnwickSettingsChoiceTile") && className != QLatin1String("TarnwickSettingsSwitch"))
    return nullptr;
  return new SettingsControlAccessible(static_cast<QWidget*>(object));
}
}  // namespace

namespace SettingsAccessible {
void install() {
  static const bool installed = [] {
    QAccessible::installFactory(settingsControlAccessible);
    return true;
  }();
  Q_UNUSED(installed);
}

void setValue(QWidget* widget, const QString& value) {
  if (SettingsAccessible::value(widget) == value) return;
  // Stored before the event goes out, because a reader may answer the event by asking for the
  // value.
  widget->setProperty(settingsAccessibleValueProperty, value);
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(widget, value);
  QAccessible::updateAccessibility(&event);
}

QString value(const QWidget* widget) { return widget->property(settingsAccessibleValueProperty).toString(); }
}  // namespace SettingsAccessible
