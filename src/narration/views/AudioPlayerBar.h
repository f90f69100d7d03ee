#pragma once

#include "base/Clock.h"
#include "narration/ReadingDisplayMode.h"

#include <QDateTime>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class AudioPlayerBarButton;
class AudioPlayerBarGroup;
class ProgressTransition;
class QLabel;
class SettingsStore;
class UIStore;
class VoiceStore;

// The narration player: previous and next saved narration, play / pause or generate, continuous
// narration, read-along follow, the reading view (karaoke or ORP) and the rate with its two
// steps, in one row of natural size with no background of its own. Every look comes from the
// voice store and every click calls an action of the application, so the bar holds no narration
// logic. While shown it keeps the read-along highlight in step with playback, and clears it as
// it hides. It shows nothing while the store says the player is not visible. Main thread only.
class AudioPlayerBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int spacing = 10;
  static constexpr int segmentSpacing = 2;
  static constexpr int rateSpacing = 7;
  static constexpr int rateInset = 7;
  static constexpr int rateHeight = 24;
  static constexpr int rateLabelWidth = 46;
  static constexpr double cornerRadius = 6;
  static constexpr double rateButtonCornerRadius = 4;
  // The glyph of a generation under way pulses with the clock: redrawn at most this often, each
  // redraw showing the phase of its own moment, a change of phase eased over the second time.
  static constexpr std::chrono::milliseconds busyRedrawInterval{550};
  static constexpr std::chrono::milliseconds busyPhaseChange{450};
  static constexpr double busyDimmedOpacity = 0.55;
  static constexpr double busyRaisedScale = 1.08;

  // What the controls call, each at the click; the application's reach its state weakly, and
  // tests record them.
  struct Actions {
    std::function<void(int direction)> loadAdjacentSession;  // -1 the previous, +1 the next
    std::function<void()> refreshViewportStatus;
    std::function<void()> togglePlayback;
    std::function<void()> generateCurrentPageVoice;
    std::function<void()> toggleContinuousNarration;
    std::function<void()> toggleKaraokeFollow;
    std::function<void(ReadingDisplayMode)> setReadingDisplayMode;
    std::function<void(int step)> adjustAudioRate;  // -1 or +1 quarter step
    std::function<void()> updateKaraokeHighlight;
    std::function<void()> clearKaraoke;
    // The viewed page's label, "p.12".
    std::function<QString()> viewedPageLabel;
  };
  // The application's actions; every voice-controller call gets a fresh voice runtime.
  static Actions actionsFor(AppState& state);

  // What the main button offers: playable audio plays or pauses; otherwise a generation under
  // way can be stopped, or one started.
  enum class MainState { pause, play, stop, generate };

  AudioPlayerBar(VoiceStore& store, UIStore& ui, const SettingsStore& settings, Actions actions,
                 Clock& clock = Clock::shared(), QWidget* parent = nullptr);
  ~AudioPlayerBar() override;

  // "Title\nDetail\nShortcut: X" with the shortcut in Linux notation.
  static QString helpText(const QString& title, const QString& detail, const QString& designShortcut);
  // The busy glyph's phase at a moment: the whole part of twice the seconds since 1 January 2001
  // (UTC), modulo 3; it advances every half second.
  static int busyPhase(const QDateTime& time);

  MainState mainState() const;
  // The phase the busy glyph shows; none while it is not shown.
  std::optional<int> shownBusyPhase() const { return busyPhase_; }

  AudioPlayerBarButton* previousButton() const { return previous_; }
  AudioPlayerBarButton* mainButton() const { return main_; }
  AudioPlayerBarButton* nextButton() const { return next_; }
  AudioPlayerBarButton* continuousToggle() const { return continuous_; }
  AudioPlayerBarButton* followToggle() const { return follow_; }
  AudioPlayerBarGroup* readingViewPicker() const { return picker_; }
  AudioPlayerBarButton* karaokeSegment() const { return karaoke_; }
  AudioPlayerBarButton* orpSegment() const { return orp_; }
  AudioPlayerBarGroup* rateGroup() const { return rateGroup_; }
  AudioPlayerBarButton* minusButton() const { return minus_; }
  AudioPlayerBarButton* plusButton() const { return plus_; }
  QLabel* rateLabel() const { return rateLabel_; }

 private:
  void refresh();
  void followVisibility();
  void refreshMainButton();
  void refreshToggles();
  void refreshReadingView();
  // "selection", or the viewed page's label with " onward" in continuous mode.
  QString targetLabel() const;
  bool isPlayable() const;
  void updateHighlight();
  void startBusyGlyph();
  void stopBusyGlyph();
  void redrawBusyGlyph();

  VoiceStore& store_;
  Actions actions_;
  Clock& clock_;
  AudioPlayerBarButton* previous_ = nullptr;
  AudioPlayerBarButton* main_ = nullptr;
  AudioPlayerBarButton* next_ = nullptr;
  AudioPlayerBarButton* continuous_ = nullptr;
  AudioPlayerBarButton* follow_ = nullptr;
  AudioPlayerBarGroup* picker_ = nullptr;
  AudioPlayerBarButton* karaoke_ = nullptr;
  AudioPlayerBarButton* orp_ = nullptr;
  AudioPlayerBarGroup* rateGroup_ = nullptr;
  AudioPlayerBarButton* minus_ = nullptr;
  AudioPlayerBarButton* plus_ = nullptr;
  QLabel* rateLabel_ = nullptr;

  // Shown, with what the change observers last saw.
  bool shown_ = false;
  bool observedPlaying_ = false;
  ReadingDisplayMode observedMode_ = ReadingDisplayMode::karaoke;

  std::unique_ptr<Clock::RepeatingTimer> busyTimer_;
  std::optional<int> busyPhase_;
  // A change of phase eases from the look shown to the phase's look.
  ProgressTransition* busyLook_ = nullptr;
  std::pair<double, double> busyLookFrom_{1, 1};
  std::pair<double, double> busyLookTo_{1, 1};
};
