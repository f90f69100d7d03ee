#pragma once

#include <QString>
#include <QStringView>

// A span of a QString in UTF-16 code units, as ICU and QString both count them.
struct TextRange {
  qsizetype start = 0;
  qsizetype length = 0;

  qsizetype end() const { return start + length; }
  QStringView in(const QString& text) const { return QStringView(text).mid(start, length); }

  bool operator==(const TextRange&) const = default;
};

// What an enumeration callback asks for next.
enum class EnumerationStep { proceed, stop };
