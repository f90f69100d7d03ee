/*
 * Cuts a language tag down to its first non-empty piece, "pt-BR" to "pt".
 */
#include "live_core/VeskLanguageTag.h"

#include <QStringList>

namespace VeskLanguageTag {

QString base(const QString& tag) {
  const QStringList pieces = tag.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  return pieces.isEmpty() ? tag : pieces.first();
}

}  // namespace VeskLanguageTag
