#pragma once

#include <QString>

#include <optional>

namespace Diacritics {

// The text with accents and other non-spacing marks taken off their letters ("Café déjà vu"
// becomes "Cafe deja vu"), through ICU's transliterator "NFD; [:Nonspacing Mark:] Remove; NFC".
// Letters without a decomposition ("ø", "ł") stay. None when ICU cannot build the transform.
// Safe on any thread.
std::optional<QString> stripped(const QString& text);

}  // namespace Diacritics
