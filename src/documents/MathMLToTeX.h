#pragma once

#include "platform/html/HtmlDocument.h"

#include <QString>

// Presentation MathML as TeX, for the reader page's math typesetter: the web engine draws no
// MathML of its own, and the page may run no script but its own, so a book's formulas are
// typeset from TeX the way Markdown's are. Covers tokens (mi, mn, mo, mtext, ms, mspace),
// layout (mrow, mstyle, mpadded, mphantom, menclose, mfenced, merror, maction), scripts and
// limits (msub, msup, msubsup, munder, mover, munderover with accents, mmultiscripts),
// fractions and roots, and tables; a TeX annotation of a semantics element wins over its
// presentation. Unknown elements give the TeX of their children, so nothing written is lost.
namespace MathMLToTeX {
// The TeX of a math element; empty when it holds nothing.
QString convert(const HtmlElement& math);
// Whether the math element asks to be shown as a display (its own block).
bool isDisplay(const HtmlElement& math);
// The element's name without a namespace prefix ("m:math" → "math").
QString localName(const HtmlElement& element);
}  // namespace MathMLToTeX
