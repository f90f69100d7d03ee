#pragma once

#include <QString>

// A guess at the language most of a text is written in, as a lower-case ISO 639-1 tag ("en",
// "de", "ru", "zh"), good enough to pick a voice: the script of its letters decides for scripts
// that belong to one language, and the share of very common words for English, German, French,
// Spanish, Italian, Portuguese, Dutch, Swedish and Polish. Text that gives no clear sign of
// another language (short, names only, no letters) is English. Pure; safe on any thread.
namespace DominantLanguage {

QString guess(const QString& text);

}  // namespace DominantLanguage
