#pragma once

#include "base/Clock.h"
#include "live/views/LivePanelActions.h"

#include <QPointer>
#include <QWidget>

class LiveModeStore;
class LiveReplaySection;
class LiveSessionSection;
class LiveTranscriptSection;
class QVBoxLayout;

// The body of live mode, which its hosts frame: the session's name and goals, a divider, then the
// live transcript, or the review of a replayed session while live mode replays one. A review-only
// panel shows the review alone. The review shows the loading state first, then "No session
// loaded", then the session.
class LivePanelView : public QWidget {
  Q_OBJECT
 public:
  LivePanelView(LiveModeStore& store, LivePanelActions actions, bool embedded, bool reviewOnly, bool sidebar,
                Clock& clock = Clock::shared(), QWidget* parent = nullptr);

  bool isEmbedded() const { return embedded_; }
  bool isReviewOnly() const { return reviewOnly_; }
  bool isSidebar() const { return sidebar_; }
  // Null in a review-only panel.
  LiveSessionSection* sessionSection() const { return session_; }
  QWidget* divider() const { return divider_; }
  // Whichever of the two the phase shows; the other is null.
  LiveTranscriptSection* transcriptSection() const { return transcript_; }
  LiveReplaySection* reviewContent() const { return review_; }

 private:
  void refresh();

  QPointer<LiveModeStore> store_;
  LivePanelActions actions_;
  bool embedded_;
  bool reviewOnly_;
  bool sidebar_;
  Clock& clock_;
  QVBoxLayout* layout_ = nullptr;
  LiveSessionSection* session_ = nullptr;
  QWidget* divider_ = nullptr;
  LiveTranscriptSection* transcript_ = nullptr;
  LiveReplaySection* review_ = nullptr;
};
