#pragma once

#include <QString>

class QWidget;

// The settings window's own controls (choice tiles, switches) tell screen readers their state as
// a value ("Selected", "On") after their name, as buttons that can be pressed.
namespace SettingsAccessible {
// Makes the widget's class speak through the settings controls' accessible interface (once per
// process); the widget answers its value through the "accessibleValue" property.
void install();
// Sets the value read after the name and tells a listening screen reader of the change.
void setValue(QWidget* widget, const QString& value);
QString value(const QWidget* widget);
}  // namespace SettingsAccessible
