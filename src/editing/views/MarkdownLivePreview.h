#pragma once

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <chrono>

class QStackedLayout;
class QTextBrowser;

// The formatted form of the Markdown being edited, beside or instead of the source. It formats
// the text again once it has not changed for 0.45 s (on the clock seam), converting it to HTML
// off the main thread; a conversion overtaken by a newer text, or by the preview's end, runs to
// its end and is dropped. A text of more than 150 000 characters (grapheme clusters) is not
// formatted at all: a paused view says so at once. The HTML holds only what the Markdown makes
// (raw HTML in the text is left out) and shows in a read-only text view that runs no script and
// follows no link. Main thread only.
class MarkdownLivePreview : public QWidget {
  Q_OBJECT
 public:
  static constexpr int characterLimit = 150'000;
  static constexpr std::chrono::milliseconds renderDelay{450};
  static constexpr int padding = 28;

  // `baseURL` resolves the relative addresses of images (the document's folder).
  explicit MarkdownLivePreview(const QUrl& baseURL = {}, QWidget* parent = nullptr);
  ~MarkdownLivePreview() override;

  // The Markdown to show; formatting restarts its wait for every change.
  void setSource(const QString& source);
  const QString& source() const { return source_; }

  bool isPaused() const;
  QTextBrowser* browser() const { return browser_; }
  QWidget* pausedView() const { return paused_; }
  // The HTML of the last finished conversion; empty before the first.
  const QString& renderedHtml() const { return renderedHtml_; }

  // The HTML the preview shows for a Markdown text (what a conversion computes).
  static QString htmlOf(const QString& markdown);

 signals:
  // A conversion began off the main thread.
  void conversionStarted();
  // A conversion's result is on screen.
  void rendered();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void restart();
  QCoro::Task<> convert(quint64 generation, QString source);
  void applyColours();

  QString source_;
  QString renderedHtml_;
  QTextBrowser* browser_ = nullptr;
  QWidget* paused_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  // Each change of the source starts a new generation; only the current one's result shows.
  quint64 generation_ = 0;
};
