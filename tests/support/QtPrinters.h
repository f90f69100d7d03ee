#pragma once

// Readable gtest failure messages for Qt values; force-included into every test source.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QByteArray& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* os) {
  *os << '[';
  for (qsizetype i = 0; i < value.size(); ++i) *os << (i ? ", " : "") << '"' << value[i].toStdString() << '"';
  *os << ']';
}
inline void PrintTo(const QUrl& value, std::ostream* os) { *os << value.toString().toStdString(); }
