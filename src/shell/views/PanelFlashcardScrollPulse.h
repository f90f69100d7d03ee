#pragma once

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <chrono>

class QAbstractScrollArea;
class UIStore;

// A widget of no size, placed in a side panel's content, through which the keyboard scrolls the
// panel: each new UIStore::panelScrollToken() asks for one step of 100 pixels in
// panelScrollDirection() (down when positive, up when negative, none for 0), animated and kept
// between the top and the last screen of the content. A token already seen, and the token that
// stood when the pulse was made, ask for nothing. Every change of the store also gives the
// enclosing scroll area the panel scroller style. Outside a scroll area it does nothing.
class PanelFlashcardScrollPulse : public QWidget {
  Q_OBJECT
 public:
  static constexpr int step = 100;
  static constexpr std::chrono::milliseconds stepDuration{250};

  explicit PanelFlashcardScrollPulse(UIStore& ui, QWidget* parent = nullptr);

  // The last token acted on.
  int lastToken() const { return lastToken_; }

 private:
  void sync();
  void scrollStep(int direction);
  QAbstractScrollArea* enclosingScrollArea() const;

  QPointer<UIStore> ui_;
  int lastToken_ = 0;
  QPointer<QPropertyAnimation> animation_;
};
