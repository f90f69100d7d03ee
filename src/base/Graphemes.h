#pragma once

#include <QString>

// The number of user-perceived characters (grapheme clusters) in a text.
int graphemeCount(const QString& text);

// The first `count` user-perceived characters of a text (the whole text when it has fewer).
QString graphemePrefix(const QString& text, int count);

// The last `count` user-perceived characters of a text (the whole text when it has fewer).
QString graphemeSuffix(const QString& text, int count);
