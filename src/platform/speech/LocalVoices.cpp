/*
 * Picks the engine and voice that will speak a given id in a given language, without synthesising
 * anything or loading a voice. Both public entry points first ask EspeakSynthesizer for the id's
 * English voice, then pass that result, error included, to one shared routing step. English goes
 * to Flite when the table has the id; everything else becomes an espeak-ng name built from the
 * language tag and the English voice's variant.
 */
#include "platform/speech/LocalVoices.h"

#include "platform/speech/EspeakSynthesizer.h"

#include <QHash>
#include <QRegularExpression>

namespace LocalVoices {
namespace {
// These must be names that FliteSynthesizer::voices() lists, since they are handed on as
// Voice::name.
const QString female = QStringLiteral("slt");
const QString americanMale = QStringLiteral("rms");
const QString britishMale = QStringLiteral("awb");

// Flite has one female voice; the male ids share its two male ones by accent (the voice styles,
// which have none, alternate).
const QHash<QString, QString>& fliteVoices() {
  static const QHash<QString, QString> table{
      {QStringLiteral("af_heart"), female},
      {QStringLiteral("af_bella"), female},
      {QStringLiteral("af_nicole"), female},
      {QStringLiteral("af_sky"), female},
      {QStringLiteral("af_sarah"), female},
      {QStringLiteral("af_nova"), female},
      {QStringLiteral("bf_emma"), female},
      {QStringLiteral("bf_isabella"), female},
      {QStringLiteral("am_adam"), americanMale},
      {QStringLiteral("am_michael"), americanMale},
      {QStringLiteral("am_echo"), americanMale},
      {QStringLiteral("am_eric"), americanMale},
      {QStringLiteral("am_liam"), americanMale},
      {QStringLiteral("bm_george"), britishMale},
      {QStringLiteral("bm_lewis"), britishMale},
      {QStringLiteral("bm_fable"), britishMale},
      {QStringLiteral("F1"), female},
      {QStringLiteral("F2"), female},
      {QStringLiteral("F3"), female},
      {QStringLiteral("F4"), female},
      {QStringLiteral("F5"), female},
      {QStringLiteral("M1"), americanMale},
      {QStringLiteral("M2"), britishMale},
      {QStringLiteral("M3"), americanMale},
      {QStringLiteral("M4"), britishMale},
      {QStringLiteral("M5"), americanMale},
  };
  return table;
}

// espeak-ng names a language by its tag, except Chinese, which it names by Mandarin.
Result<QString> espeakLanguage(const QString& language) {
  // Matched after trimming and lowercasing, so " pt-BR " passes as "pt-br" while "pt_BR" is an
  // error. The pattern also keeps "+" out of the tag, which espeakVoice relies on when it appends
  // the variant.
  static const QRegularExpression tags(QStringLiteral("^[a-z]{2,3}(-[a-z0-9]{2,8})*$"));
  const QString tag = language.trimmed().toLower();
  if (!tags.match(tag).hasMatch()) return fail(QStringLiteral("Unknown language: %1").arg(language));
  if (tag == QLatin1String("zh") || tag.startsWith(QLatin1String("zh-"))) return QStringLiteral("cmn");
  return tag;
}

// The espeak-ng voice: the language's, with the variant the id has in English ("+f3").
Result<Voice> espeakVoice(const Result<QString>& englishVoice, const QString& language) {
  if (!englishVoice) return std::unexpected(englishVoice.error());
  const auto base = espeakLanguage(language);
  if (!base) return std::unexpected(base.error());
  // Keeps what follows the first "+": "en+f3" with language "de" gives "de+f3".
  return Voice{Engine::espeak, *base + QLatin1Char('+') + englishVoice->section(QLatin1Char('+'), 1)};
}

Result<Voice> route(const QString& id, const QString& language, const Result<QString>& englishVoice) {
  // Checked before the language, so an id that espeak-ng's mapping rejects fails for English too,
  // even if the Flite table had it.
  if (!englishVoice) return std::unexpected(englishVoice.error());
  if (isEnglish(language)) {
    if (const auto flite = fliteVoice(id)) return Voice{Engine::flite, *flite};
  }
  return espeakVoice(englishVoice, language);
}
}  // namespace

std::optional<QString> fliteVoice(const QString& id) {
  const auto found = fliteVoices().constFind(id);
  if (found == fliteVoices().constEnd()) return std::nullopt;
  return *found;
}

bool isEnglish(const QString& language) {
  const QString tag = language.trimmed().toLower();
  // The hyphen matters: "en-gb" is English, but a longer code such as "enm" is not.
  return tag.isEmpty() || tag == QLatin1String("en") || tag.startsWith(QLatin1String("en-"));
}

Result<Voice> forKokoro(const QString& id, const QString& language) {
  return route(id, language, EspeakSynthesizer::voiceForKokoro(id));
}

Result<Voice> forStyle(const QString& style, const QString& language) {
  // Asks for "en" whatever the language, because only the variant is used; route applies the real
  // language afterwards.
  return route(style, language, EspeakSynthesizer::voiceForStyle(style, QStringLiteral("en")));
}

}  // namespace LocalVoices
