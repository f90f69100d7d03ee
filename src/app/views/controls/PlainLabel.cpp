/*
 * Makes a label that shows markup in its text literally and leaves its text colour to
 * followAppearance, given a DynamicColor.
 */
#include "app/views/controls/PlainLabel.h"

#include "app/views/controls/AppearanceColour.h"

QLabel* makePlainLabel(const QString& text, const QFont& font, const DynamicColor& color, const char* name,
                       QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  followAppearance(label, QPalette::WindowText, color);
  return label;
}
