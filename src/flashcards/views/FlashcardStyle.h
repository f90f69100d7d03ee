#pragma once

#include "app/style/Palette.h"

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The type, colours and small pieces the flashcard screens are drawn with. Every text is plain
// (never read as markup) and every colour is resolved when drawn, so a switch of appearance
// reaches what is on screen.
namespace FlashcardStyle {
// The monospaced system font, or the standard one, at a point size.
QFont mono(double size, QFont::Weight weight = QFont::Normal);
QFont standard(double size, QFont::Weight weight = QFont::Normal);

DynamicColor accent();
// The colour at a share of its opacity, in both appearances.
DynamicColor faded(const DynamicColor& color, double opacity);

// A one-line text (or wrapped over as many lines as it needs) in a font and colour, named for
// tests.
QLabel* text(const QString& text, const QFont& font, const DynamicColor& color, const char* name, QWidget* parent,
             bool wraps = false);
// A symbol drawn in a colour at the size a symbol of the font's point size has.
QWidget* symbol(const QString& name, const QFont& font, const DynamicColor& color, QWidget* parent);
// Another symbol for a widget made by symbol().
void setSymbolName(QWidget* symbol, const QString& name);
// A line one pixel high in the divider colour, at an opacity.
QWidget* divider(QWidget* parent, double opacity = 1);
}  // namespace FlashcardStyle
