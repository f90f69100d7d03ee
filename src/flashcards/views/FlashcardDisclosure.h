#pragma once

#include "app/style/Palette.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <chrono>

// A part of a flashcard screen that opens and closes in place (a document's card list, a card's
// answer): opening grows it from nothing to its content's height while it fades in, closing
// shrinks it away while it fades out, both on an ease-in-out curve; with reduced motion, or while
// it is not on screen, it changes at once. Closed, it is hidden and takes no room.
//
// The fade is a cover in the colour the part sits on, drawn over the content and cleared as it
// opens, so web content fades like any other widget.
class FlashcardDisclosure : public QWidget {
  Q_OBJECT
 public:
  FlashcardDisclosure(QWidget* content, const DynamicColor& backdrop, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  // Where it is headed: true from the moment it starts to open.
  bool isOpen() const { return open_; }
  void setOpen(bool open, std::chrono::milliseconds duration);
  // The move under way, if any.
  QPropertyAnimation* animation() const { return animation_; }
  // How much of the content shows through the cover, 0 to 1.
  double shownFraction() const { return shown_; }

  // The content's size: it keeps its full height while the part opens and is cut at the bottom.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Cover;
  void step();
  void finish();
  void placeContent();

  QWidget* content_;
  Cover* cover_;
  bool open_ = false;
  double shown_ = 0;
  QPointer<QPropertyAnimation> animation_;
};
