#pragma once

#include "app/style/Palette.h"

#include <QFont>
#include <QWidget>

// A symbol (platform/Symbols) drawn as a symbol font would draw it: in a square a little taller
// than the letters of its font, in a palette colour resolved when it is drawn, so it follows the
// appearance. It never takes the mouse. Named "symbol", with its name in the property
// "symbolName", for tests.
class SymbolGlyph : public QWidget {
  Q_OBJECT
 public:
  SymbolGlyph(const QString& name, const QFont& font, const DynamicColor& color, QWidget* parent = nullptr);

  const QString& symbol() const { return name_; }
  void setSymbol(const QString& name);
  // The colour it is drawn in now.
  QColor currentColor() const { return color_.current(); }
  void setColor(const DynamicColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QString name_;
  DynamicColor color_;
};
