#pragma once

#include "shell/views/RegionPanelView.h"

#include <QString>

class ActivitySpinner;
class QLabel;

// Shown at the top of the document area while the selected region's text is being read: a
// spinner and "OCR reading region" (the status line says "OCR reading region…"; the panel has no
// ellipsis). The pointer passes through it to the document.
class RegionOCRProgressHUD : public RegionPanelView {
  Q_OBJECT
 public:
  static constexpr int topPadding = 58;
  static QString text() { return QStringLiteral("OCR reading region"); }
  static Chrome panelChrome() { return {14, 38, 10, 0.97, 0.45, 0.22, 14, 8}; }

  explicit RegionOCRProgressHUD(QWidget* parent = nullptr);

  QString shownText() const;
  ActivitySpinner* spinner() const { return spinner_; }

 private:
  ActivitySpinner* spinner_ = nullptr;
  QLabel* label_ = nullptr;
};
