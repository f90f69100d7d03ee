#pragma once

#include <QString>

// What of a recogniser's growing partial hypothesis is not yet committed, so a front end shows
// only that as pending. Any thread.
namespace VeskTranscriptTail {

// The trimmed partial after the finalized text: first as an exact prefix, character by character
// (case and punctuation count); else as a loose one, ignoring case, punctuation and white space,
// whose rest keeps the punctuation that follows the match; else the whole trimmed partial.
QString unfired(const QString& partial, const QString& finalized);

}  // namespace VeskTranscriptTail
