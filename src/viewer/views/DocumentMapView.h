#pragma once

#include <QWidget>

class UIStore;
class ViewSlots;

// The document-map panel: the reading-progress heatmap of the whole document under its title,
// with Close. Always 540 wide; its height follows the content.
class DocumentMapView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int width = 540;

  DocumentMapView(UIStore& ui, const ViewSlots& viewSlots, QWidget* parent = nullptr);

  // The heatmap from its slot, or null while nobody fills it.
  QWidget* heatmap() const { return heatmap_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* heatmap_ = nullptr;
};
