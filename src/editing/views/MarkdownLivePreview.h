#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <chrono>

class QStackedLayout;
class PreviewTextView;
class QTextDocument;

// The formatted form of the Markdown being edited, beside or instead of the source. It formats
// the text again once it has not changed for 0.45 s (on the clock seam), and again 0.1 s after its
// width changed, converting it to HTML and laying out the formatted document off the main
// thread, which only draws it (where the reader was reading); a conversion overtaken by a newer
// text, or by the preview's end, runs to its end and is dropped. Lines break at words, or anywhere
// in a text with an unbroken run too long for word wrapping to stay quick. A text of more than 150 000 characters
// (grapheme clusters) is not formatted at all: a paused view says so at once. The HTML holds only what the Markdown
// makes (raw HTML in the text is left out) and shows in a read-only text view that runs no script and follows no link.
// Main thread only.
class MarkdownLivePreview : public QWidget {
  Q_OBJECT
 public:
  static constexpr int characterLimit = 150'000;
  static constexpr std::chrono::milliseconds renderDelay{450};
  static constexpr std::chrono::milliseconds relayoutDelay{100};
  static constexpr int padding = 28;

  // `baseURL` resolves the relative addresses of images (the document's folder).
  explicit MarkdownLivePreview(const QUrl& baseURL = {}, QWidget* parent = nullptr);
  ~MarkdownLivePreview() override;

  // The Markdown to show; formatting restarts its wait for every change.
  void setSource(const QString& source);
  const QString& source() const { return source_; }

  bool isPaused() const;
  // The formatted text; it shows no document before the first conversion is in.
  PreviewTextView* textView() const { return textView_; }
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
  // A link to elsewhere was clicked: its address as written, the folder it is relative to, and
  // whether a new tab was asked for. Links to a heading of the text itself move the preview.
  void linkActivated(const QString& href, const QUrl& base, bool newTab);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void restart(std::chrono::milliseconds delay = renderDelay);
  void follow(const QString& href, bool newTab);
  QCoro::Task<> convert(quint64 generation, QString source);
  void display(QString html, QTextDocument& document);
  void applyColours();

  QString source_;
  QString renderedHtml_;
  QUrl baseURL_;
  // The document on show once the first conversion is in; the preview's own.
  QPointer<QTextDocument> shownDocument_;
  PreviewTextView* textView_ = nullptr;
  QWidget* paused_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  // Each change of the source starts a new generation; only the current one's result shows.
  quint64 generation_ = 0;
  // The generation on show.
  quint64 shownGeneration_ = 0;
};
