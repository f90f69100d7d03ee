/*
 * Fills the base panel's row with a small spinner and a fixed label, leaving painting and sizing
 * to RegionPanelView.
 */
#include "shell/views/RegionOCRProgressHUD.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"

#include <QHBoxLayout>
#include <QLabel>

RegionOCRProgressHUD::RegionOCRProgressHUD(QWidget* parent) : RegionPanelView(panelChrome(), parent) {
  setObjectName(QStringLiteral("regionOCRProgressHUD"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // 16 * 0.82 makes the spinner 13.12 across.
  spinner_ = new ActivitySpinner(smallSpinnerSide * 0.82, Palette::accent(), this);
  row()->addWidget(spinner_, 0, Qt::AlignVCenter);
  label_ = inkLabel(text(), FontToken::ui12Semibold());
  row()->addWidget(label_, 0, Qt::AlignVCenter);
}

// Reads the label itself, not the text() constant.
QString RegionOCRProgressHUD::shownText() const { return label_->text(); }
