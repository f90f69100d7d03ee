#pragma once

#include <QPointer>
#include <QWidget>

class MarkdownMessagePresentation;
class QLabel;
class UIStore;

// One side of a card on the review screen: its Markdown rendered in the message style, starting
// 24 pixels high and then as tall as its content. Card text comes from a model that read the
// document, so it is shown only through the message view, which strips scripts and event
// attributes. When the web engine cannot be loaded, the side shows its text plain and the reason
// goes to the log.
class FlashcardFaceView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int initialHeight = 24;

  explicit FlashcardFaceView(UIStore* ui, QWidget* parent = nullptr);

  const QString& markdown() const { return markdown_; }
  void setMarkdown(const QString& markdown);

  // The rendered view, or null when the text is shown plain.
  MarkdownMessagePresentation* message() const { return message_; }
  QLabel* plainText() const { return plain_; }

 private:
  QString markdown_;
  MarkdownMessagePresentation* message_ = nullptr;
  QLabel* plain_ = nullptr;
};
