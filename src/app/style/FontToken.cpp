#include "app/style/FontToken.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>

namespace {
QString serifFamily() {
  // No system serif design exists here; Georgia when present, else whatever fontconfig calls serif.
  // Asked once: the font database's answer costs more than the text it sets (a speed-reader paint
  // measures its word in several sizes).
  static const QString family =
      QFontDatabase::hasFamily(QStringLiteral("Georgia")) ? QStringLiteral("Georgia") : QStringLiteral("serif");
  return family;
}
}  // namespace

namespace FontToken {
QFont make(double size, QFont::Weight weight, Design design) {
  QFont font;
  switch (design) {
    case Design::standard:
      font = QGuiApplication::instance() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont();
      break;
    case Design::monospaced:
      font = QGuiApplication::instance() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                         : QFont(QStringLiteral("monospace"));
      font.setStyleHint(QFont::Monospace);
      // fontconfig's "monospace" can resolve to a family with some wide glyphs (Noto Sans Mono),
      // which breaks column alignment; take a strictly fixed-pitch family then.
      if (QGuiApplication::instance() && !QFontInfo(font).fixedPitch()) {
        for (const char* family : {"DejaVu Sans Mono", "Liberation Mono"}) {
          if (QFontDatabase::hasFamily(QLatin1String(family))) {
            font.setFamily(QLatin1String(family));
            break;
          }
        }
      }
      break;
    case Design::serif:
      font = QFont(serifFamily());
      font.setStyleHint(QFont::Serif);
      break;
  }
  font.setPixelSize(std::max(1, int(std::lround(size))));
  font.setWeight(weight);
  return font;
}

#define TARNWICK_FONT(name, size, weight, design) \
  const QFont& name() { \
    static const QFont font = make(size, QFont::weight, Design::design); \
    return font; \
  }

TARNWICK_FONT(ui9Semibold, 9, DemiBold, standard)
TARNWICK_FONT(ui9Bold, 9, Bold, standard)
TARNWICK_FONT(ui10, 10, Normal, standard)
TARNWICK_FONT(ui10Medium, 10, Medium, standard)
TARNWICK_FONT(ui10Semibold, 10, DemiBold, standard)
TARNWICK_FONT(ui10Bold, 10, Bold, standard)
TARNWICK_FONT(ui11, 11, Normal, standard)
TARNWICK_FONT(ui11Medium, 11, Medium, standard)
TARNWICK_FONT(ui11Semibold, 11, DemiBold, standard)
TARNWICK_FONT(ui11Bold, 11, Bold, standard)
TARNWICK_FONT(ui12, 12, Normal, standard)
TARNWICK_FONT(ui12Medium, 12, Medium, standard)
TARNWICK_FONT(ui12Semibold, 12, DemiBold, standard)
TARNWICK_FONT(ui13, 13, Normal, standard)
TARNWICK_FONT(ui13Medium, 13, Medium, standard)
TARNWICK_FONT(ui13Semibold, 13, DemiBold, standard)
TARNWICK_FONT(ui14, 14, Normal, standard)
TARNWICK_FONT(ui14Semibold, 14, DemiBold, standard)
TARNWICK_FONT(ui15, 15, Normal, standard)
TARNWICK_FONT(serif18Semibold, 18, DemiBold, serif)
TARNWICK_FONT(mono9, 9, Normal, monospaced)
TARNWICK_FONT(mono9Semibold, 9, DemiBold, monospaced)
TARNWICK_FONT(mono10, 10, Normal, monospaced)
TARNWICK_FONT(mono10Semibold, 10, DemiBold, monospaced)
TARNWICK_FONT(mono11, 11, Normal, monospaced)
TARNWICK_FONT(mono11Semibold, 11, DemiBold, monospaced)
TARNWICK_FONT(mono12, 12, Normal, monospaced)
TARNWICK_FONT(mono12Semibold, 12, DemiBold, monospaced)
#undef TARNWICK_FONT
}  // namespace FontToken

QFont serifFont(double size, bool bold) {
  QFont font = FontToken::make(size, QFont::Normal, FontToken::Design::serif);
  // Asking for bold may land on the regular face when the family has no bold one; that is accepted.
  if (bold) font.setBold(true);
  return font;
}
