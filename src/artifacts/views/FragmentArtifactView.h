#pragma once

#include "artifacts/FragmentArtifact.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

// Draws one fragment artifact as a compact graph: a title row, the steps in side-by-side leg
// columns (or one list under two legs), a down arrow between consecutive steps captioned by
// the edge that links them, a merge mark where the legs meet, then the conclusions. Every kind
// is drawn alike. It keeps no state: it is built from its two fields and built again when the
// appearance changes. `onJumpToPage` gets 1-based page numbers.
class FragmentArtifactView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int padding = 10;
  static constexpr int spacing = 8;
  static constexpr double cornerRadius = 10;
  static constexpr double surfaceOpacity = 0.6;
  static constexpr int columnSpacing = 10;
  static constexpr int listSpacing = 4;

  FragmentArtifactView(FragmentArtifact artifact, std::function<void(int)> onJumpToPage, QWidget* parent = nullptr);

  const FragmentArtifact& artifact() const { return artifact_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  QWidget* titleRow();
  QWidget* nodeList(const QList<ArtifactNode>& nodes);
  QWidget* connector(const ArtifactNode& from, const ArtifactNode& to);

  const FragmentArtifact artifact_;
  const std::function<void(int)> onJumpToPage_;
  QWidget* content_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  bool rebuildPending_ = false;
};
