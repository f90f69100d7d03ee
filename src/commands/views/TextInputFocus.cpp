/*
 * Decides whether typed keys are text by testing the focus widget and then its parents, and hands
 * the registry the test itself, not a result, so each call looks at the current focus.
 */
#include "commands/views/TextInputFocus.h"

#include "commands/KeymapRegistry.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
// The widget and at most seven above it.
constexpr int textInputResponderDepth = 8;

bool widgetTakesText(const QWidget* widget) {
  // A line edit or spin box counts even when read-only, unlike the edits below.
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) return true;
  if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return !edit->isReadOnly();
  if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return !edit->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  // The attribute alone is not enough; an invalid answer to the query converts to false.
  return widget->testAttribute(Qt::WA_InputMethodEnabled) && widget->inputMethodQuery(Qt::ImEnabled).toBool();
}
}  // namespace

bool TextInputFocus::isTextInputResponder(const QWidget* widget) {
  // Null, as when nothing has the focus, skips the loop and gives false.
  for (int looked = 0; widget && looked < textInputResponderDepth; ++looked, widget = widget->parentWidget()) {
    if (widgetTakesText(widget)) return true;
  }
  return false;
}

bool TextInputFocus::focusTakesText() { return isTextInputResponder(QApplication::focusWidget()); }

void TextInputFocus::install(KeymapRegistry& registry) { registry.setTextInputTest(&TextInputFocus::focusTakesText); }
