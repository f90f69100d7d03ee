#pragma once

#include <QString>
#include <QTextOption>

// How long text is wrapped where it is shown. Qt breaks a line at word boundaries by looking for
// the next one, to the end of the paragraph when there is none: a paragraph holding one very long
// unbroken run (a pasted hash, a data address) costs time that grows with the square of its
// length, seconds for 150 000 characters. Where such a run is, lines break anywhere instead,
// which costs time in proportion to the text.
namespace TextWrapping {

// Runs of more than this many characters without a space or line break count as unbroken.
inline constexpr qsizetype longestBreakableRun = 1000;

// Whether text[from, to) holds a run of more than longestBreakableRun characters with no white
// space; a run that goes on past either end counts whole.
bool hasUnbreakableRun(const QString& text, qsizetype from = 0, qsizetype to = -1);

// Word wrap, or wrapping anywhere for a text with an unbroken run.
QTextOption::WrapMode wrapModeFor(const QString& text);

}  // namespace TextWrapping
