#pragma once

#include "base/Clock.h"
#include "live/views/LivePanelActions.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <chrono>

#include <optional>

class LiveModeStore;
class LiveRelevantPassagesSection;
class LiveTranscriptHeader;
class LiveTranscriptRow;
class QPropertyAnimation;
class QScrollArea;
class QVBoxLayout;

// The live transcript under the session's name: the header with its copy button, then either
// the last five blocks (in the sidebar) or a 420-high scrolling list of every block with the
// words still being transcribed as a live line, and outside the sidebar the relevant passages.
//
// The scrolling list opens at the newest block. It makes rows only for the newest blocks and adds
// older ones as the user scrolls up to them, so a two-hour session does not build a thousand
// rows. It follows new segments (gliding down over 0.16 s) and live words (at once, or with the
// glide under way) only while it was at its bottom (within one row) before they came: a user
// reading earlier lines keeps their place until they scroll back down.
class LiveTranscriptSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int compactBlocks = 5;
  static constexpr int scrollingHeight = 420;
  static constexpr int passagesMaximumHeight = 230;
  // Rows made at a time for older blocks.
  static constexpr int rowBatch = 40;
  // The glide to a new segment, eased out.
  static constexpr std::chrono::milliseconds followDuration{160};
  static inline const QString liveRowIdentity = QStringLiteral("live-transcript-tail");
  static inline const QString bottomIdentity = QStringLiteral("live-transcript-bottom");

  LiveTranscriptSection(LiveModeStore& store, LivePanelActions actions, bool sidebar, Clock& clock = Clock::shared(),
                        QWidget* parent = nullptr);

  LiveTranscriptHeader* header() const { return header_; }
  // The block rows made, oldest first, then the live line when there is one.
  QList<LiveTranscriptRow*> rows() const;
  LiveTranscriptRow* liveRow() const { return liveRow_; }
  QWidget* listeningRow() const { return listening_; }
  // Null in the sidebar.
  QScrollArea* scrollArea() const { return scroll_; }
  LiveRelevantPassagesSection* passages() const { return passages_; }
  // The glide under way to the bottom, or null.
  QPropertyAnimation* followAnimation() const;

 private:
  void refresh();
  void refreshRows();
  bool isAtBottom() const;
  // Brings the bottom into view: gliding, or at once (which also ends a glide under way).
  void followToBottom(bool glide);
  // Older rows are made once the user comes within half a view of the top.
  void loadRowsNearTop();
  void addOlderRows();
  LiveTranscriptRow* makeBlockRow(qsizetype index);

  QPointer<LiveModeStore> store_;
  bool sidebar_;
  LiveTranscriptHeader* header_ = nullptr;
  QWidget* column_ = nullptr;
  QVBoxLayout* columnLayout_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* listening_ = nullptr;
  QWidget* bottom_ = nullptr;
  LiveRelevantPassagesSection* passages_ = nullptr;
  // Rows of the blocks from firstShown_ on, in order.
  QList<LiveTranscriptRow*> blockRows_;
  QList<QUuid> blockRowIds_;
  qsizetype firstShown_ = 0;
  LiveTranscriptRow* liveRow_ = nullptr;
  // What the last refresh saw, so only new segments or new live words move the list.
  std::optional<qsizetype> seenSegments_;
  QString seenPartial_;
  // Kept at the bottom as the list grows (from the start, so a long session opens at its newest
  // block); cleared once the user has scrolled up.
  bool followBottom_ = true;
  // After older rows are added above, the list keeps this distance from its bottom.
  std::optional<int> keepFromBottom_;
  // A new segment asked for a glide: the bottom it heads for moves with the list as it grows.
  bool glideToBottom_ = false;
  QPropertyAnimation* follow_ = nullptr;
};
