/*
 * Fills the base panel's row with an accent check mark and a message that can be replaced later;
 * painting and sizing stay with RegionPanelView.
 */
#include "shell/views/RegionCopyToastHUD.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "platform/Symbols.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

RegionCopyToastHUD::RegionCopyToastHUD(const QString& message, QWidget* parent)
    : RegionPanelView(panelChrome(), parent) {
  setObjectName(QStringLiteral("regionCopyToastHUD"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* check = new QLabel(this);
  const QFont symbolFont = FontToken::make(13, QFont::DemiBold);
  // Sized from the font's resolved pixel size: 13 pixels give 15.6, rounded to 16.
  const int side = int(std::lround(QFontInfo(symbolFont).pixelSize() * 1.2));
  check->setPixmap(
      Symbols::glyph(QStringLiteral("checkmark.circle.fill"), side, Palette::accent(), devicePixelRatioF()));
  check->setFixedSize(side, side);
  row()->addWidget(check, 0, Qt::AlignVCenter);
  label_ = inkLabel(message, FontToken::ui12Semibold());
  row()->addWidget(label_, 0, Qt::AlignVCenter);
}

QString RegionCopyToastHUD::message() const { return label_->text(); }

// Another text changes sizeHint(); updateGeometry() announces that, and whoever places the panel
// resizes it.
void RegionCopyToastHUD::setMessage(const QString& message) {
  label_->setText(message);
  updateGeometry();
}
