#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// A control's accessible value ("On", "Hidden", "3 entities"), which screen readers read after
// its name, with its tooltip as its help text; a button among them can be pressed through them.
// Main thread only.
namespace AccessibleValue {
// Widgets of the class so named (and of classes derived from it that no other interface serves)
// are presented in this role; asking again changes nothing.
void serve(const QString& className, QAccessible::Role role);
QString of(const QWidget& widget);
// Keeps the value and tells a listening screen reader when it changed.
void set(QWidget& widget, const QString& value);
}  // namespace AccessibleValue
