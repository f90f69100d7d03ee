#pragma once

#include <QWidget>

class TarnwickPlainButton;
class UIStore;
class ViewSlots;

// The document-map panel: the reading-progress heatmap of the whole document under its title,
// with Close. While the threads list's slot is filled, Progress and Threads switch between the
// heatmap and the document's passage threads (scrolled past `threadsHeight`). Always 540 wide;
// its height follows the content.
class DocumentMapView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int width = 540;
  static constexpr int threadsHeight = 460;

  DocumentMapView(UIStore& ui, const ViewSlots& viewSlots, QWidget* parent = nullptr);

  // The heatmap from its slot, or null while nobody fills it.
  QWidget* heatmap() const { return heatmap_; }
  // The threads list from its slot, or null while nobody fills it; and the two switches.
  QWidget* threads() const { return threads_; }
  TarnwickPlainButton* progressSwitch() const { return progressSwitch_; }
  TarnwickPlainButton* threadsSwitch() const { return threadsSwitch_; }
  // Whether the threads list is the one shown.
  bool showsThreads() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showThreads(bool threads);

  QWidget* heatmap_ = nullptr;
  QWidget* threads_ = nullptr;
  QWidget* threadsPage_ = nullptr;
  TarnwickPlainButton* progressSwitch_ = nullptr;
  TarnwickPlainButton* threadsSwitch_ = nullptr;
};
