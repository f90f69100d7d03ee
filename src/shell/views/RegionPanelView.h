#pragma once

#include <QMargins>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The rounded panel the region tools show their row on: the surface colour, a thin accent border
// and a soft shadow below. The widget is larger than the panel by the shadow's room.
class RegionPanelView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double cornerRadius = 8;
  // The platform's small spinner is 16 pixels across before a panel scales it.
  static constexpr double smallSpinnerSide = 16;

  struct Chrome {
    int horizontalPadding;
    int height;
    int spacing;
    double fillOpacity;
    double borderOpacity;
    double shadowOpacity;
    double shadowBlur;
    double shadowDrop;
  };

  RegionPanelView(const Chrome& chrome, QWidget* parent = nullptr);

  const Chrome& chrome() const { return chrome_; }
  // The panel in the widget's coordinates.
  QRect panelRect() const;
  // The room around the panel that holds its shadow.
  QMargins shadowMargins() const;

  QSize sizeHint() const override;
  // Where the widget goes in an area: centred, the panel's top `top` points below the area's.
  QRect placedIn(const QRect& area, int top) const;

 protected:
  QHBoxLayout* row() const { return row_; }
  // A label in the palette's ink, for the row.
  QLabel* inkLabel(const QString& text, const QFont& font);
  void paintEvent(QPaintEvent* event) override;

 private:
  Chrome chrome_;
  QHBoxLayout* row_ = nullptr;
};
