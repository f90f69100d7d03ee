#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class DocumentViewportController;
class QKeyEvent;

// The reading keys of the document window: page turns, zoom and fit modes, the keyboard glide
// and page-down with Space, auto-scroll, Ctrl+Tab / Ctrl+Shift+Tab between tabs, and Escape. It watches the key
// presses of one window; bare keys are left alone while a text field has the focus.
class ReadingKeyFilter : public QObject {
  Q_OBJECT
 public:
  struct Actions {
    DocumentViewportController* viewport = nullptr;
    // Redraws the page and zoom labels after a page turn or zoom.
    std::function<void()> refreshViewportStatus = [] {};
    std::function<void()> selectNextTab = [] {};
    std::function<void()> selectPreviousTab = [] {};
    // Told of every key press first; Escape outside text fields then closes the surface that
    // opened last, and is taken when there was one.
    std::function<void()> noteKeyDown = [] {};
    std::function<bool()> dismissLatestSurface = [] { return false; };
    // The key map's scopes (a shown modal's keys), before the reading keys; true when one took it.
    std::function<bool(const QKeyEvent&)> scopedKeys = [](const QKeyEvent&) { return false; };
    // "a" opens auto-scroll, or closes it while its control is shown. While it is shown, J and K
    // make it slower and faster by a step, and Space, Return and Enter pause or resume it, as its
    // control says.
    std::function<void()> toggleAutoScroll = [] {};
    std::function<bool()> autoScrollShown = [] { return false; };
    std::function<void(int steps)> adjustAutoScrollSpeed = [](int) {};
    std::function<void()> toggleAutoScrollPlayback = [] {};
    // True while a shown modal keeps the reading keys (and "a") from acting behind it.
    std::function<bool()> readingKeysBlocked = [] { return false; };
  };

  // Glide distances in points per press; positive toward the start.
  static constexpr double lineStep = 50;
  static constexpr double largeStep = 100;
  // Part of the visible height that Space scrolls.
  static constexpr double pageFraction = 0.8;

  // Watches `window`'s key presses (installed on the application, as a window's children take
  // the keys first otherwise).
  ReadingKeyFilter(QWidget* window, Actions actions, QObject* parent = nullptr);
  ~ReadingKeyFilter() override;

  // Acts on a key press that reached `focus`; true when it was taken. Bare keys belong to a
  // focus that takes text.
  bool handleKeyPress(const QKeyEvent& event, const QWidget* focus);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  Actions actions_;
};
