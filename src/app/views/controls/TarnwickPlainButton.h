#pragma once

#include "app/style/Palette.h"

#include <QAbstractButton>
#include <QMargins>

#include <chrono>
#include <optional>
#include <utility>

class ProgressTransition;

// The application's plain button: no bezel, its label (text, a symbol or both) drawn as it is,
// the whole rectangle clickable. Hovering lays a faint rounded accent wash behind the label and
// brightens it a little, with the pointing-hand cursor; pressing dims it and shrinks it slightly
// about its centre. With reduce motion on, nothing scales and nothing animates. It never changes
// the label's font or colours. Toolbar and panel buttons build on it.
class TarnwickPlainButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr double cornerRadius = 6;
  static constexpr double washOpacity = 0.08;
  static constexpr double hoverBrightness = 0.035;
  static constexpr double pressedOpacity = 0.74;
  static constexpr double pressedScale = 0.985;
  static constexpr std::chrono::milliseconds hoverDuration{150};
  static constexpr std::chrono::milliseconds pressDuration{80};
  // Between the symbol and the text.
  static constexpr int labelSpacing = 5;

  explicit TarnwickPlainButton(const QString& text = {}, QWidget* parent = nullptr);
  ~TarnwickPlainButton() override;

  // The label's colour: its text and its symbol. Without one, the palette's window text.
  QColor foreground() const;
  void setForeground(const DynamicColor& color);
  void setForeground(const QColor& color) { setForeground(DynamicColor{color, color}); }

  // A symbol name (platform/Symbols) drawn before the text; empty for none.
  const QString& symbol() const { return symbol_; }
  void setSymbol(const QString& symbolName);

  // Room around the label, inside the hit area and the wash. None by default.
  void setPadding(const QMargins& padding);

  bool isHovered() const { return hovered_; }
  // What the button is painted with now: its opacity, and its scale about the centre.
  double paintOpacity() const;
  double paintScale() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  // The size the label needs, and how it is drawn into `rect` (the button less its padding).
  virtual QSize labelSize() const;
  virtual void paintLabel(QPainter& painter, const QRectF& rect);
  // The symbol's side in pixels for the button's font.
  int symbolPixelSize() const;
  // The symbol paintLabel draws and its side in pixels, drawn ahead when the button shows.
  virtual std::pair<QString, int> shownSymbol() const { return {symbol_, symbolPixelSize()}; }

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void setPressedLook(bool pressed);

  std::optional<DynamicColor> foreground_;
  QString symbol_;
  QMargins padding_;
  bool hovered_ = false;
  ProgressTransition* hover_ = nullptr;
  ProgressTransition* press_ = nullptr;
};
