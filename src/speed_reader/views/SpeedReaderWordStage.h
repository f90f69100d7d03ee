#pragma once

#include "speed_reader/SpeedReaderStageLayout.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class SpeedReaderSession;
class SpeedReaderStore;
class UIStore;

// The middle band of the speed reader: the shown unit split around its focus letter, with the
// letter on the stage's centre for every unit, the previous and next unit faint at the sides and
// a thin guide on the focus column; the completion content in place of the unit once the session
// is complete. Painted in one pass, in the stage's own light or dark inks (UIStore::isDarkMode).
class SpeedReaderWordStage : public QWidget {
  Q_OBJECT
 public:
  SpeedReaderWordStage(SpeedReaderSession* session, SpeedReaderStore* store, UIStore* ui, QWidget* parent = nullptr);

  // Shown, centred, while the session is complete; the stage takes it over.
  void setCompletionContent(QWidget* content);

  // The sizes of the stage as it is now, kept per load of the store, base size and width.
  const SpeedReaderStageMetrics& metrics() const;
  // The shown unit's row; none while complete or without units.
  std::optional<SpeedReaderRowLayout> currentRow() const;

  // The inks of one set.
  struct Inks {
    QColor base;
    QColor gradientCentre;
    QColor gradientMiddle;
    QColor gradientEdge;
    QColor guide;
    QColor tick;
    QColor word;
    QColor context;
    QColor focus;
  };
  static Inks inks(bool dark);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sessionChanged();
  void placeCompletionContent();

  QPointer<SpeedReaderSession> session_;
  QPointer<SpeedReaderStore> store_;
  QPointer<UIStore> ui_;
  QPointer<QWidget> completion_;

  // What the column sizes were measured over, and the sizes for one width.
  struct ColumnsCache {
    quint64 load = 0;
    double baseSize = 0;
    bool valid = false;
    SpeedReaderWordColumns columns;
  };
  struct MetricsCache {
    double width = -1;
    bool valid = false;
    SpeedReaderStageMetrics metrics;
  };
  mutable ColumnsCache columnsCache_;
  mutable MetricsCache metricsCache_;
};
