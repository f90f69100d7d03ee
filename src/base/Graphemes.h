#pragma once

#include <QList>
#include <QString>

// The number of user-perceived characters (grapheme clusters) in a text.
int graphemeCount(const QString& text);

// The first `count` user-perceived characters of a text (the whole text when it has fewer).
QString graphemePrefix(const QString& text, int count);

// The last `count` user-perceived characters of a text (the whole text when it has fewer).
QString graphemeSuffix(const QString& text, int count);

// Where each user-perceived character of a text begins, in code units, followed by the text's
// length: a text of n characters gives n + 1 positions, and the empty text gives {0}.
QList<qsizetype> graphemeBoundaries(const QString& text);
