#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;

// The popovers floating over the window's content (a word's definition, a selection's actions):
// the newest lies on top and a new one closes the others; Escape closes the top one, a press
// anywhere else in its window closes each, and an overlay or a modal coming over them closes them
// all. A popover leaves the layer as it hides. Main thread only.
class PopoverLayer : public QObject {
  Q_OBJECT
 public:
  // Made on first use and kept for the life of the process.
  static PopoverLayer& shared();

  // Puts the shown `popover` on top and closes the others; `close` is its owner's way of taking
  // it away. Adding a popover already in the layer only puts it on top.
  void add(QWidget* popover, std::function<void()> close);
  bool hasOpen() const;
  void closeTop();
  void closeAll();

  // Where popovers of `window` stay: the document area's visible part without its vertical scroll
  // bar, in window coordinates; the whole window without a document area.
  static QRect documentArea(const QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PopoverLayer() = default;
  struct Entry {
    QPointer<QWidget> popover;
    std::function<void()> close;
  };
  // Drops the popovers that have gone or are hidden.
  void prune();
  void close(const Entry& entry);
  void listen(bool on);

  QList<Entry> entries_;  // oldest first
  bool listening_ = false;
  std::optional<quint64> lastPress_;
};
