#include "app/views/controls/PlainLabel.h"

QLabel* makePlainLabel(const QString& text, const QFont& font, const DynamicColor& color, const char* name,
                       QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color.current());
  label->setPalette(palette);
  return label;
}
