#pragma once

#include <QWidget>

class AppState;
class FlashcardPanelView;

// The quiz modal in flashcard mode, until the expanded quiz view takes its place: the flashcard
// panel under a row with Close, which closes the modal.
class FlashcardQuizModal : public QWidget {
  Q_OBJECT
 public:
  explicit FlashcardQuizModal(AppState& state, QWidget* parent = nullptr);

  FlashcardPanelView* panel() const { return panel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FlashcardPanelView* panel_;
};
