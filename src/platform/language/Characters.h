#pragma once

#include <QString>
#include <QStringView>

// Lengths as a reader counts them: user-perceived characters (grapheme clusters), so that a cut
// never splits an accented letter, an emoji or a surrogate pair.
namespace Characters {

qsizetype count(QStringView text);

// The first `limit` characters of `text` (all of it when it is shorter).
QString leading(const QString& text, qsizetype limit);

}  // namespace Characters
