#pragma once

#include <QStringView>

// The text without the spaces and tabs at its two ends; line breaks and other white space stay.
inline QStringView trimmedOfSpacesAndTabs(QStringView text) {
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return text.sliced(start, end - start);
}
