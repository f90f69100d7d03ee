#pragma once

#include "app/views/controls/TarnwickPlainButton.h"
#include "artifacts/FragmentArtifact.h"

#include <QFont>
#include <QRectF>

#include <functional>
#include <optional>

// One step of a fragment artifact as a card: its status mark, label, justification, the page
// of its first evidence and, when not verified, the word "unverified" inside a dashed border.
// A click jumps to that page (1-based); a step without evidence has no page and ignores clicks.
class FragmentStepCard : public TarnwickPlainButton {
  Q_OBJECT
 public:
  static constexpr int padding = 8;
  static constexpr double cornerRadius = 8;
  static constexpr int contentSpacing = 8;
  static constexpr int textSpacing = 3;
  static constexpr int pageLineSpacing = 6;
  static constexpr int symbolTopPadding = 3;

  FragmentStepCard(const ArtifactNode& node, std::function<void(int)> onJumpToPage, QWidget* parent = nullptr);

  const ArtifactNode& node() const { return node_; }
  // The 1-based page it shows and jumps to.
  std::optional<qint64> page() const { return page_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  QSize labelSize() const override;
  void paintLabel(QPainter& painter, const QRectF& rect) override;

 private:
  // Where each part goes in a card of the given width.
  struct Layout {
    QRectF symbol;
    QRectF label;
    QRectF justification;  // empty when none is shown
    QRectF pageLine;       // empty when there is neither a page nor "unverified"
    int height = 0;
  };
  Layout layout(int width) const;
  QString pageText() const;

  ArtifactNode node_;
  std::optional<qint64> page_;
};
