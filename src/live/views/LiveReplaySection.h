#pragma once

#include "base/Clock.h"
#include "live/records/LoadedLiveSession.h"
#include "live/views/LivePanelActions.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class LiveModeStore;
class LiveRelevantPassagesSection;
class LiveReplayTranscriptList;
class LiveTranscriptHeader;
class QLabel;
class QSlider;
class QVBoxLayout;
class TarnwickPlainButton;

// The review of a saved session in the live panel: "Loading replay…" while it loads, "No session
// loaded" without one, else the scrubber row (play or pause, the position slider, position and
// duration, re-transcribe) over the transcript and its passages: one column in the ordinary
// panel, the transcript beside a 300-wide column of passage threads in a review.
//
// Only the user's moves of the slider seek; playback's updates of the position move the slider,
// the time and the highlight and rebuild nothing. The body is made again only for another session
// or another transcript.
class LiveReplaySection : public QWidget {
  Q_OBJECT
 public:
  enum class State { loading, noSession, loaded };

  static constexpr int listHeight = 420;
  static constexpr int passagesMaximumHeight = 230;
  static constexpr int passageColumnWidth = 300;
  static constexpr int timeLabelWidth = 76;
  static constexpr double noAudioOpacity = 0.4;
  static inline const QString loadingText = QStringLiteral("Loading replay…");
  static inline const QString noSessionText = QStringLiteral("No session loaded");
  static inline const QString retranscribeHelp = QStringLiteral(
      "Re-transcribe this recording with Parakeet (replaces the transcript; the previous one is kept as "
      "transcript-previous.jsonl)");
  static inline const QString noAudioHelp = QStringLiteral(
      "This session kept no audio, so it can't be re-transcribed. Check that Settings › Live Session Audio is on.");

  LiveReplaySection(LiveModeStore& store, LivePanelActions actions, bool reviewOnly, Clock& clock = Clock::shared(),
                    QWidget* parent = nullptr);

  State state() const;
  QWidget* loadingView() const { return loading_; }
  QLabel* noSessionLabel() const { return noSession_; }
  // The loaded session's controls and body; null in the other states.
  TarnwickPlainButton* playButton() const { return play_; }
  QSlider* slider() const { return slider_; }
  QLabel* timeLabel() const { return time_; }
  TarnwickPlainButton* retranscribeButton() const { return retranscribe_; }
  LiveTranscriptHeader* header() const { return header_; }
  LiveReplayTranscriptList* transcriptList() const { return list_; }
  LiveRelevantPassagesSection* passages() const { return passages_; }
  // The review's right column; null in one column.
  QWidget* passageColumn() const { return passageColumn_; }

 private:
  void refresh();
  void build(const LoadedLiveSession& session);
  QWidget* makeScrubber(QWidget* parent);
  QWidget* makeSingleColumn(const LoadedLiveSession& session, QWidget* parent);
  QWidget* makeReview(const LoadedLiveSession& session, QWidget* parent);
  // The transcript header with the session's block count, its rule and the replay list.
  void addTranscript(const LoadedLiveSession& session, QWidget* parent, QVBoxLayout* layout);
  void showRetranscribe(const LoadedLiveSession& session);
  void showPosition();

  QPointer<LiveModeStore> store_;
  LivePanelActions actions_;
  bool reviewOnly_;
  Clock& clock_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* noSession_ = nullptr;
  QWidget* loaded_ = nullptr;
  TarnwickPlainButton* play_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* time_ = nullptr;
  TarnwickPlainButton* retranscribe_ = nullptr;
  LiveTranscriptHeader* header_ = nullptr;
  LiveReplayTranscriptList* list_ = nullptr;
  LiveRelevantPassagesSection* passages_ = nullptr;
  QWidget* passageColumn_ = nullptr;
  // The session the body shows, and the folder whose audio the re-transcribe button acts on.
  std::optional<LoadedLiveSession> shown_;
};
