/*
 * Gives the flashcard screens one place to get fonts, colours and small widgets from, by passing
 * each request on to the app's shared font, colour and control helpers with the flashcard choices
 * filled in.
 */
#include "flashcards/views/FlashcardStyle.h"

#include "app/style/FontToken.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"

namespace FlashcardStyle {
QFont mono(double size, QFont::Weight weight) { return FontToken::make(size, weight, FontToken::Design::monospaced); }

QFont standard(double size, QFont::Weight weight) { return FontToken::make(size, weight); }

// Both halves of the dynamic colour hold the same accent.
DynamicColor accent() { return DynamicColor{Palette::accent(), Palette::accent()}; }

DynamicColor faded(const DynamicColor& color, double opacity) { return withOpacity(color, opacity); }

QLabel* text(const QString& text, const QFont& font, const DynamicColor& color, const char* name, QWidget* parent,
             bool wraps) {
  return makeToneLabel(text, font, color, name, parent, wraps);
}

QWidget* symbol(const QString& name, const QFont& font, const DynamicColor& color, QWidget* parent) {
  return new SymbolGlyph(name, font, color, parent);
}

void setSymbolName(QWidget* symbol, const QString& name) {
  // The cast yields null for a null pointer or a widget of another type, and the call then changes
  // nothing.
  if (auto* glyph = qobject_cast<SymbolGlyph*>(symbol)) glyph->setSymbol(name);
}

QWidget* divider(QWidget* parent, double opacity) { return new DividerLine(Qt::Horizontal, opacity, parent); }
}  // namespace FlashcardStyle
