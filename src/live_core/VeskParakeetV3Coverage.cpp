/*
 * Tells whether a language tag belongs to a fixed set of languages by looking up its lower-cased
 * base code.
 */
#include "live_core/VeskParakeetV3Coverage.h"

#include "live_core/VeskLanguageTag.h"

namespace VeskParakeetV3Coverage {

const QSet<QString>& languages() {
  // Initialised once even when threads race to the first call. Entries must be lower case without
  // a region, since covers looks up only that form.
  static const QSet<QString> codes{
      QStringLiteral("bg"), QStringLiteral("hr"), QStringLiteral("cs"), QStringLiteral("da"), QStringLiteral("nl"),
      QStringLiteral("en"), QStringLiteral("et"), QStringLiteral("fi"), QStringLiteral("fr"), QStringLiteral("de"),
      QStringLiteral("el"), QStringLiteral("hu"), QStringLiteral("it"), QStringLiteral("lv"), QStringLiteral("lt"),
      QStringLiteral("mt"), QStringLiteral("pl"), QStringLiteral("pt"), QStringLiteral("ro"), QStringLiteral("sk"),
      QStringLiteral("sl"), QStringLiteral("es"), QStringLiteral("sv"), QStringLiteral("ru"), QStringLiteral("uk"),
  };
  return codes;
}

bool covers(const QString& tag) { return languages().contains(VeskLanguageTag::base(tag).toLower()); }

}  // namespace VeskParakeetV3Coverage
