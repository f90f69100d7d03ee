#pragma once

#include <QSet>
#include <QString>

// The languages the multilingual v3 speech model transcribes, by lower-case base code.
namespace VeskParakeetV3Coverage {

// The 25 codes, built once on first use.
const QSet<QString>& languages();

// Whether the tag's lower-cased base code is one of them ("PT-br" is; "ar" and "" are not).
bool covers(const QString& tag);

}  // namespace VeskParakeetV3Coverage
