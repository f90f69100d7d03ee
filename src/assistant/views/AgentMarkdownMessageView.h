#pragma once

#include "assistant/views/MarkdownMessagePresentation.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

class UIStore;
class WebDocumentPage;

// A Markdown text shown in the assistant's message style, as a block that stacks with native
// widgets: the page is transparent, never scrolls (a wheel over it scrolls the enclosing scroll
// area), and the view takes the height of the rendered content, 24 to 2400 pixels.
//
// A page is built and loaded only when the text changes (or, once loaded, the appearance);
// every other update, and a change of width, only measures the height again. The new height is applied on a later
// turn of the event loop, never inside the call that asked for the measurement.
class AgentMarkdownMessageView : public QWebEngineView, public MarkdownMessagePresentation {
  Q_OBJECT
 public:
  // Follows the light or dark palette of `ui` (dark without one), starting `initialHeight` high.
  explicit AgentMarkdownMessageView(UIStore* ui, int initialHeight = 24, QWidget* parent = nullptr);
  ~AgentMarkdownMessageView() override;

  QWidget* widget() override { return this; }
  const QString& markdown() const override { return markdown_; }
  void setMarkdown(const QString& markdown) override;

  int messageHeight() const { return height_; }

 signals:
  // Every finished measurement, with the height it asked for (applied or not).
  void heightMeasured(int target);
  void messageHeightChanged(int height);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool darkMode() const;
  void refresh();
  void loadFinished();
  void measureHeight();
  void measureAtNewWidth();
  void applyHeight(int target);
  void forwardWheel(QWidget* from, QWheelEvent* event);

  QPointer<UIStore> ui_;
  WebDocumentPage* page_ = nullptr;
  QString markdown_;
  QString loadedMarkdown_;  // the text whose page is loaded; empty at first
  bool loadedDark_ = true;
  QUrl pageAddress_;
  bool pageLoaded_ = false;  // the page at pageAddress_ has finished loading
  int height_ = 24;
  QTimer widthSettled_;
  int widthChecks_ = 0;
};
