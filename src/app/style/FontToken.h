#pragma once

#include <QFont>

// The interface's fixed font tokens. Sizes are the design's points, taken as logical pixels so
// the interface keeps the density it was drawn at. Each token is made once on first use.
namespace FontToken {
const QFont& ui9Semibold();
const QFont& ui9Bold();
const QFont& ui10();
const QFont& ui10Medium();
const QFont& ui10Semibold();
const QFont& ui10Bold();
const QFont& ui11();
const QFont& ui11Medium();
const QFont& ui11Semibold();
const QFont& ui11Bold();
const QFont& ui12();
const QFont& ui12Medium();
const QFont& ui12Semibold();
const QFont& ui13();
const QFont& ui13Medium();
const QFont& ui13Semibold();
const QFont& ui14();
const QFont& ui14Semibold();
const QFont& ui15();
const QFont& serif18Semibold();
const QFont& mono9();
const QFont& mono9Semibold();
const QFont& mono10();
const QFont& mono10Semibold();
const QFont& mono11();
const QFont& mono11Semibold();
const QFont& mono12();
const QFont& mono12Semibold();

enum class Design { standard, monospaced, serif };
// A font built the same way as the tokens, for the few views that need another size.
QFont make(double size, QFont::Weight weight, Design design = Design::standard);
}  // namespace FontToken

// The reading font: "Georgia" when installed, else fontconfig's serif family; bold on request.
QFont serifFont(double size, bool bold);
