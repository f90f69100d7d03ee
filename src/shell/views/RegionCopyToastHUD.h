#pragma once

#include "shell/views/RegionPanelView.h"

#include <QString>

class QLabel;

// Confirms at the top of the document area that region content was copied ("Image copied to
// clipboard"), with a check mark. The pointer passes through it to the document.
class RegionCopyToastHUD : public RegionPanelView {
  Q_OBJECT
 public:
  static constexpr int topPadding = 58;
  static Chrome panelChrome() { return {14, 38, 8, 0.97, 0.45, 0.22, 14, 8}; }

  explicit RegionCopyToastHUD(const QString& message, QWidget* parent = nullptr);

  QString message() const;
  void setMessage(const QString& message);

 private:
  QLabel* label_ = nullptr;
};
