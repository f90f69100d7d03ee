#pragma once

#include <QString>

// Language tags as the recording front ends write them (en, en-US, pt-BR).
namespace VeskLanguageTag {

// The tag's first piece when split at "-" with empty pieces dropped ("-fr" gives "fr"); a tag with
// no piece left, the empty text or only hyphens, is its own base. Only "-" separates: "en_US" is
// one piece. Letter case is kept.
QString base(const QString& tag);

}  // namespace VeskLanguageTag
