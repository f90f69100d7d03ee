#pragma once

#include <QString>

// Full Unicode case mappings of the root locale, so the user's locale never changes an edit:
// "ß" upper-cases to "SS" and a final sigma lower-cases to "ς". The text keeps its form when
// the mapping fails.
namespace UnicodeCase {
QString upper(const QString& text);
QString lower(const QString& text);
}  // namespace UnicodeCase
