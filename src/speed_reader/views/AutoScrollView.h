#pragma once

#include <QPointer>
#include <QWidget>

class AppState;
class AutoScrollStore;
class PlainContentButton;
class QLabel;
class TarnwickIconButton;

// The floating auto-scroll control, shown as the modal while auto-scroll's control is up: its
// title, the pace, the key hints (which only describe the keys), and slower, play or pause,
// faster and close, each through the application state's auto-scroll actions. It shows the
// store, which follows what the viewport really does: "Play" once the end stopped the page.
class AutoScrollView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int controlWidth = 400;
  static constexpr double cornerRadius = 10;

  AutoScrollView(AppState& state, QWidget* parent = nullptr);

  QLabel* titleLabel() const { return title_; }
  QLabel* rateLabel() const { return rate_; }
  PlainContentButton* slowerButton() const { return slower_; }
  PlainContentButton* playButton() const { return play_; }
  QLabel* playLabel() const { return playText_; }
  PlainContentButton* fasterButton() const { return faster_; }
  TarnwickIconButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  QPointer<AppState> state_;
  AutoScrollStore& store_;
  QLabel* title_ = nullptr;
  QLabel* rate_ = nullptr;
  PlainContentButton* slower_ = nullptr;
  PlainContentButton* play_ = nullptr;
  QLabel* playText_ = nullptr;
  PlainContentButton* faster_ = nullptr;
  TarnwickIconButton* close_ = nullptr;
};
