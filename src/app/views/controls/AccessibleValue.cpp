/*
 * Keeps a widget's accessible value in a dynamic property and presents it through an accessibility
 * interface of its own. serve() maps a class name to a role and installs the factory, which Qt
 * then asks for an interface by class name. set() stores the value and announces the change; the
 * interface reads it back through of().
 */
#include "app/views/controls/AccessibleValue.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QHash>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* valueProperty = "tarnwickAccessibleValue";

class ValuedAccessible : public QAccessibleWidget {
 public:
  ValuedAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name: return widget()->accessibleName();
      case QAccessible::Description: return widget()->accessibleDescription();
      case QAccessible::Help: return widget()->toolTip();
      case QAccessible::Value: return AccessibleValue::of(*widget());
      default: return QAccessibleWidget::text(kind);
    }
  }

  QStringList actionNames() const override {
    if (role() != QAccessible::Button) return QAccessibleWidget::actionNames();
    return {pressAction()};
  }

  void doAction(const QString& name) override {
    auto* button = qobject_cast<QAbstractButton*>(widget());
    // A disabled button, or a widget that is no QAbstractButton, falls through to the base class.
    if (name == pressAction() && button && button->isEnabled()) {
      button->click();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
};

QHash<QString, QAccessible::Role>& servedRoles() {
  static QHash<QString, QAccessible::Role> roles;
  return roles;
}

QAccessibleInterface* valuedAccessible(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const auto found = servedRoles().constFind(className);
  // Null lets Qt go on to other factories and then to the parent class's name, which is how
  // derived classes come to be served.
  if (found == servedRoles().constEnd()) return nullptr;
  return new ValuedAccessible(static_cast<QWidget*>(object), *found);
}
}  // namespace

namespace AccessibleValue {
void serve(const QString& className, QAccessible::Role role) {
  // The static's initialiser runs once, so the factory is installed on the first call while each
  // call still records its class.
  static const bool installed = [] {
    QAccessible::installFactory(valuedAccessible);
    return true;
  }();
  Q_UNUSED(installed);
  servedRoles().insert(className, role);
}

QString of(const QWidget& widget) { return widget.property(valueProperty).toString(); }

void set(QWidget& widget, const QString& value) {
  if (value == of(widget)) return;
  widget.setProperty(valueProperty, value);
  // The property is stored before this check, so a screen reader started later still finds the
  // current value.
  if (!QAccessible::isActive()) return;
  QAccessibleValueChangeEvent event(&widget, value);
  QAccessible::updateAccessibility(&event);
}
}  // namespace AccessibleValue
