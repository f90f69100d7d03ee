#pragma once

#include <QWidget>

class QScrollArea;
class TarnwickPlainButton;
class UIStore;
class ViewSlots;

// The document-map panel: the reading-progress heatmap of the whole document under its title,
// with Close. While the threads list's slot is filled, Progress and Threads switch between the
// heatmap and the document's passage threads (scrolled past `threadsHeight`). Always 540 wide;
// its height follows the content up to the room its host has, past which the whole map scrolls.
class DocumentMapView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int width = 540;
  static constexpr int threadsHeight = 460;
  // Kept free above and below the map inside its host.
  static constexpr int hostMargin = 12;

  DocumentMapView(UIStore& ui, const ViewSlots& viewSlots, QWidget* parent = nullptr);

  // The heatmap from its slot, or null while nobody fills it.
  QWidget* heatmap() const { return heatmap_; }
  // The threads list from its slot, or null while nobody fills it; and the two switches.
  QWidget* threads() const { return threads_; }
  TarnwickPlainButton* progressSwitch() const { return progressSwitch_; }
  TarnwickPlainButton* threadsSwitch() const { return threadsSwitch_; }
  // Whether the threads list is the one shown.
  bool showsThreads() const;
  // What scrolls: the title, the switches, the heatmap or threads, and Close.
  QScrollArea* scrollArea() const { return scroll_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void showThreads(bool threads);

  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* heatmap_ = nullptr;
  QWidget* threads_ = nullptr;
  QWidget* threadsPage_ = nullptr;
  TarnwickPlainButton* progressSwitch_ = nullptr;
  TarnwickPlainButton* threadsSwitch_ = nullptr;
};
