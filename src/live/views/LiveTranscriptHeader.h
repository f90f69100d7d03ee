#pragma once

#include "base/Clock.h"
#include "retrieval/LiveTranscriptSegment.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>

class LiveModeStore;
class QLabel;
class TarnwickPlainButton;

// The row over every transcript of the live panel: "TRANSCRIPT", the count its list gives, and
// (unless the panel only reviews) the button that copies the transcript with timestamps as
// plain text. A copy shows a check mark for 1.4 s; a second copy does not lengthen the first's.
class LiveTranscriptHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int height = 28;
  static constexpr int spacing = 6;
  static constexpr int horizontalPadding = 12;
  static constexpr std::chrono::milliseconds copiedDuration{1400};

  LiveTranscriptHeader(LiveModeStore& store, bool reviewOnly, Clock& clock = Clock::shared(),
                       QWidget* parent = nullptr);

  // "N segments", always plural.
  void setCount(qsizetype count);
  QString countText() const;

  // The segments the panel shows and copies: the store's while a live panel is not replaying,
  // else the reviewed session's (none without one).
  static QList<LiveTranscriptSegment> displayedSegments(const LiveModeStore& store, bool reviewOnly);
  // When the live words were heard: the end of the last segment, else the elapsed time.
  static qint64 liveLineMs(const LiveModeStore& store);
  // What a copy puts on the clipboard; the live words only for a live panel that is not replaying.
  static QString transcriptText(const LiveModeStore& store, bool reviewOnly);
  // Puts that text on the clipboard as plain text; false, touching nothing, when it is empty.
  static bool copyToClipboard(const LiveModeStore& store, bool reviewOnly);

  // Null in a review-only header.
  TarnwickPlainButton* copyButton() const { return copyButton_; }
  bool transcriptCopied() const { return transcriptCopied_; }
  // Copies the transcript; nothing happens when it is empty.
  void copyTranscript();

 private:
  void refresh();

  QPointer<LiveModeStore> store_;
  bool reviewOnly_;
  Clock& clock_;
  QLabel* count_ = nullptr;
  TarnwickPlainButton* copyButton_ = nullptr;
  bool transcriptCopied_ = false;
};
