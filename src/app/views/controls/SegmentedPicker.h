#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class TarnwickPlainButton;

// A row of mutually exclusive segments in one rounded frame, the chosen one on a raised fill:
// the application's segmented picker. Choosing a segment with the mouse emits chosen(); setting
// the current index from outside does not.
class SegmentedPicker : public QWidget {
  Q_OBJECT
 public:
  static constexpr int height = 24;
  static constexpr double cornerRadius = 6;

  SegmentedPicker(const QStringList& segments, QWidget* parent = nullptr);

  int currentIndex() const { return current_; }
  void setCurrentIndex(int index);
  int count() const { return int(segments_.size()); }
  TarnwickPlainButton* segment(int index) const { return segments_.value(index); }

 signals:
  void chosen(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void restyle();

  QList<TarnwickPlainButton*> segments_;
  int current_ = -1;
};
