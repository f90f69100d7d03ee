#pragma once

#include <QPointer>
#include <QWidget>

class SpeedReaderSession;
class UIStore;

// The speed reader's thin progress track: how far the session has come, filled with the accent,
// on a faint track in the reader's own dark or light inks. A press, and every move while it is
// held, shows the unit at that point (a click is a drag of no distance).
class SpeedReaderProgressTrack : public QWidget {
  Q_OBJECT
 public:
  static constexpr int trackHeight = 2;

  SpeedReaderProgressTrack(SpeedReaderSession* session, UIStore* ui, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {0, trackHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QPointer<SpeedReaderSession> session_;
  QPointer<UIStore> ui_;
};
