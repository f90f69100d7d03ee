#pragma once

#include "editing/views/NativeCSVGridCanvas.h"

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QWidget>

#include <algorithm>

// What a widget's painting wrote, and where: a paint device that keeps each text drawn on it
// with its position in device coordinates, and draws nothing else.
namespace GridTest {

struct DrawnText {
  QString text;
  QPointF at;
};

class TextRecordingEngine : public QPaintEngine {
 public:
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyTransform) transform = state.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawTextItem(const QPointF& point, const QTextItem& item) override {
    drawn.append({item.text(), transform.map(point)});
  }
  Type type() const override { return QPaintEngine::User; }

  QTransform transform;
  QList<DrawnText> drawn;
};

class TextRecordingDevice : public QPaintDevice {
 public:
  TextRecordingDevice(int width, int height) : width_(width), height_(height) {}
  ~TextRecordingDevice() override = default;
  QPaintEngine* paintEngine() const override { return &engine; }
  mutable TextRecordingEngine engine;

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return width_;
      case PdmHeight: return height_;
      case PdmWidthMM: return width_ * 254 / 960;
      case PdmHeightMM: return height_ * 254 / 960;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return 1 << 24;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  int width_;
  int height_;
};

// The texts the grid's viewport paints, in the viewport's coordinates.
inline QList<DrawnText> drawnTexts(NativeCSVGridCanvas& grid) {
  QWidget* viewport = grid.viewport();
  TextRecordingDevice device(viewport->width(), viewport->height());
  viewport->render(&device);
  return device.engine.drawn;
}

inline QStringList textsOf(const QList<DrawnText>& drawn) {
  QStringList texts;
  for (const DrawnText& text : drawn) texts << text.text;
  return texts;
}

// Where a text was drawn; a point far off screen when it was not.
inline QPointF whereDrawn(const QList<DrawnText>& drawn, const QString& text) {
  const auto found = std::find_if(drawn.begin(), drawn.end(), [&](const DrawnText& d) { return d.text == text; });
  return found == drawn.end() ? QPointF(-1e9, -1e9) : found->at;
}

}  // namespace GridTest
