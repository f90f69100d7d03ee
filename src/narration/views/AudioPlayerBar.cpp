/*
 * Builds the narration player's row of controls and keeps it in step with the voice store. Clicks
 * go out through the Actions callbacks, and the click handlers leave the buttons' looks alone;
 * refresh(), run on the store's changed signal, redraws them from the store. It settles visibility
 * first, then passes changes of play state and reading view to the highlight, then redraws. The
 * main button takes its face from mainState(), and while audio is being made with nothing playable
 * yet, a repeating timer drives its pulsing symbol.
 */
#include "narration/views/AudioPlayerBar.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/Motion.h"
#include "app/views/controls/ProgressTransition.h"
#include "base/WeakCallback.h"
#include "narration/VoiceController.h"
#include "narration/VoiceStore.h"
#include "narration/views/AudioPlayerBarButton.h"
#include "platform/desktop/ReduceMotion.h"
#include "platform/desktop/ShortcutNotation.h"
#include "viewer/DocumentViewportController.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {
constexpr QSize playerBarSavedSize{28, 30};
constexpr QSize playerBarMainSize{30, 30};
constexpr QSize playerBarToggleSize{28, 28};
constexpr QSize playerBarRateButtonSize{20, 20};

// Gives the light and the dark appearance the same colour, for parts that look alike in both.
DynamicColor playerBarFixed(const QColor& color) { return DynamicColor{color, color}; }
DynamicColor playerBarBlack() { return playerBarFixed(QColor(0, 0, 0)); }
DynamicColor playerBarAccent() { return playerBarFixed(Palette::accent()); }
DynamicColor playerBarFaded(const DynamicColor& color, double opacity) {
  return DynamicColor{withOpacity(color.light, opacity), withOpacity(color.dark, opacity)};
}

// Calling an empty std::function throws, so an action left unset makes its control do nothing
// instead.
template <typename Function, typename... Args>
void playerBarCall(const Function& function, Args... args) {
  if (function) function(args...);
}

QString playerBarOnOff(bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); }

// Symbol and colours of a toggle or a segment: on (or selected) black on the accent, off in the
// muted ink on the surface, whose fill a segment fades.
void lookSwitched(AudioPlayerBarButton& button, bool on, double offFillOpacity = 1) {
  button.setGlyphColor(on ? playerBarBlack() : Palette::mutedInk());
  if (on) {
    button.setFill(playerBarAccent());
  } else {
    button.setFill(Palette::surface(), offFillOpacity);
  }
}

// Writes only what differs, so a refresh that changes nothing sends no name or tooltip change
// events.
void describe(QWidget& widget, const QString& name, const QString& help) {
  if (widget.accessibleName() != name) widget.setAccessibleName(name);
  if (widget.toolTip() != help) widget.setToolTip(help);
}
}  // namespace

// The callbacks get the application state handed in by weakCallback, and those that need a voice
// runtime ask for it at the moment of the click, not when the bar is built.
AudioPlayerBar::Actions AudioPlayerBar::actionsFor(AppState& state) {
  Actions actions;
  actions.loadAdjacentSession = weakCallback<void(int)>(state, [](AppState& app, int direction) {
    app.voiceController->loadAdjacentSession(direction, app.voiceRuntime());
  });
  actions.refreshViewportStatus = weakCallback<void()>(state, [](AppState& app) { app.refreshViewportStatus(); });
  actions.togglePlayback =
      weakCallback<void()>(state, [](AppState& app) { app.voiceController->togglePlayback(app.voiceRuntime()); });
  actions.generateCurrentPageVoice = weakCallback<void()>(state, [](AppState& app) { app.generateCurrentPageVoice(); });
  actions.toggleContinuousNarration = weakCallback<void()>(
      state, [](AppState& app) { app.voiceController->toggleContinuousNarration(app.voiceRuntime()); });
  actions.toggleKaraokeFollow = weakCallback<void()>(state, [](AppState& app) { app.toggleKaraokeFollow(); });
  actions.setReadingDisplayMode = weakCallback<void(ReadingDisplayMode)>(
      state, [](AppState& app, ReadingDisplayMode mode) { app.setReadingDisplayMode(mode); });
  actions.adjustAudioRate = weakCallback<void(int)>(state, [](AppState& app, int step) { app.adjustAudioRate(step); });
  actions.updateKaraokeHighlight = weakCallback<void()>(state, [](AppState& app) { app.updateKaraokeHighlight(); });
  // The one viewport controller of the process outlives the bar.
  actions.clearKaraoke = [] { DocumentViewportController::shared().clearKaraoke(); };
  // The last argument is the text for when the state cannot be asked; targetLabel() uses the same
  // "p.1" when this action is unset.
  actions.viewedPageLabel = weakCallback<QString()>(
      state, [](AppState& app) { return app.voiceController->pageLabel(0, app.voiceRuntime()); },
      QStringLiteral("p.1"));
  return actions;
}

AudioPlayerBar::AudioPlayerBar(VoiceStore& store, UIStore& ui, const SettingsStore& settings, Actions actions,
                               Clock& clock, QWidget* parent)
    : QWidget(parent), store_(store), actions_(std::move(actions)), clock_(clock) {
  setObjectName(QStringLiteral("audioPlayerBar"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  // Holds the bar at the size its controls ask for, so the surrounding layout can neither stretch
  // nor squeeze it.
  row->setSizeConstraint(QLayout::SetFixedSize);

  const DynamicColor savedGlyph = playerBarFaded(Palette::ink(), 0.86);
  previous_ = new AudioPlayerBarButton(playerBarSavedSize, cornerRadius, this);
  previous_->setGlyph(QStringLiteral("backward.end.fill"));
  previous_->setGlyphColor(savedGlyph);
  previous_->setFill(playerBarBlack(), 0.22);
  previous_->setToolTip(helpText(QStringLiteral("Load previous narration"),
                                 QStringLiteral("Move to the previous saved audio session."), QStringLiteral("None")));

  // Symbol, name, tooltip and font depend on the state and come from refreshMainButton(); the
  // colours set here serve all four states.
  main_ = new AudioPlayerBarButton(playerBarMainSize, cornerRadius, this);
  main_->setGlyphColor(playerBarAccent());
  main_->setFill(playerBarBlack(), 0.28);

  next_ = new AudioPlayerBarButton(playerBarSavedSize, cornerRadius, this);
  next_->setGlyph(QStringLiteral("forward.end.fill"));
  next_->setGlyphColor(savedGlyph);
  next_->setFill(playerBarBlack(), 0.22);
  next_->setToolTip(helpText(QStringLiteral("Load next narration"),
                             QStringLiteral("Move to the next saved audio session."), QStringLiteral("None")));

  continuous_ = new AudioPlayerBarButton(playerBarToggleSize, cornerRadius, this);
  continuous_->setGlyph(QStringLiteral("infinity"));
  continuous_->setAccessibleName(QStringLiteral("Continuous narration"));

  follow_ = new AudioPlayerBarButton(playerBarToggleSize, cornerRadius, this);
  follow_->setAccessibleName(QStringLiteral("Follow karaoke highlight"));

  picker_ = new AudioPlayerBarGroup(this);
  picker_->setAccessibleName(QStringLiteral("Reading view"));
  auto* segments = new QHBoxLayout(picker_);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(segmentSpacing);
  karaoke_ = new AudioPlayerBarButton(playerBarToggleSize, cornerRadius, picker_);
  karaoke_->setGlyph(QStringLiteral("textformat"));
  orp_ = new AudioPlayerBarButton(playerBarToggleSize, cornerRadius, picker_);
  orp_->setGlyph(QStringLiteral("eye"));
  // The mode is derived from the button and captured by value, so each segment asks for its own
  // mode. Names and tooltips are fixed here; refreshReadingView() later changes just the colours
  // and the spoken value.
  for (AudioPlayerBarButton* segment : {karaoke_, orp_}) {
    const ReadingDisplayMode mode = segment == karaoke_ ? ReadingDisplayMode::karaoke : ReadingDisplayMode::orp;
    const QString label = readingDisplayModeLabel(mode);
    const bool isKaraoke = mode == ReadingDisplayMode::karaoke;
    describe(*segment, label + QStringLiteral(" reading view"),
             helpText(QStringLiteral("Show ") + label + QStringLiteral(" reading view"),
                      isKaraoke ? QStringLiteral("Highlight each word in the document as it is spoken.")
                                : QStringLiteral("Show each spoken word in the focused speed-reader view."),
                      isKaraoke ? QStringLiteral("⌘⌥K") : QStringLiteral("⌘⇧⌥S")));
    segments->addWidget(segment);
    // The selected segment still asks: karaoke chosen again brings the spoken word into view.
    connect(segment, &QAbstractButton::clicked, this,
            [this, mode] { playerBarCall(actions_.setReadingDisplayMode, mode); });
  }

  rateGroup_ = new AudioPlayerBarGroup(this);
  rateGroup_->setFrame(Palette::surface(), Palette::hairline(), cornerRadius);
  rateGroup_->setFixedHeight(rateHeight);
  auto* rate = new QHBoxLayout(rateGroup_);
  rate->setContentsMargins(rateInset, 0, rateInset, 0);
  rate->setSpacing(rateSpacing);
  const QFont stepFont = FontToken::make(11, QFont::Bold, FontToken::Design::monospaced);
  minus_ = new AudioPlayerBarButton(playerBarRateButtonSize, rateButtonCornerRadius, rateGroup_);
  minus_->setText(QStringLiteral("-"));
  minus_->setToolTip(helpText(QStringLiteral("Decrease playback speed"),
                              QStringLiteral("Slow narration by one quarter-speed step."), QStringLiteral("-")));
  plus_ = new AudioPlayerBarButton(playerBarRateButtonSize, rateButtonCornerRadius, rateGroup_);
  plus_->setText(QStringLiteral("+"));
  plus_->setToolTip(helpText(QStringLiteral("Increase playback speed"),
                             QStringLiteral("Speed narration up by one quarter-speed step."), QStringLiteral("+")));
  for (AudioPlayerBarButton* step : {minus_, plus_}) {
    step->setFont(stepFont);
    step->setGlyphColor(Palette::ink());
    step->setFill(playerBarBlack(), 0.24);
  }
  rateLabel_ = new QLabel(rateGroup_);
  rateLabel_->setObjectName(QStringLiteral("audioPlayerRate"));
  rateLabel_->setFont(FontToken::mono11Semibold());
  // A fixed width keeps the row from shifting when the rate text changes length.
  rateLabel_->setFixedWidth(rateLabelWidth);
  rateLabel_->setAlignment(Qt::AlignCenter);
  rateLabel_->setTextFormat(Qt::PlainText);
  // A QLabel draws its text in the WindowText role. Changing a copy of its palette leaves the
  // other roles as they were.
  QPalette accentText = rateLabel_->palette();
  accentText.setColor(QPalette::WindowText, Palette::accent());
  rateLabel_->setPalette(accentText);
  rate->addWidget(minus_, 0, Qt::AlignVCenter);
  rate->addWidget(rateLabel_, 0, Qt::AlignVCenter);
  rate->addWidget(plus_, 0, Qt::AlignVCenter);

  // The order of this list is the order of the controls in the row.
  for (QWidget* control :
       std::initializer_list<QWidget*>{previous_, main_, next_, continuous_, follow_, picker_, rateGroup_}) {
    row->addWidget(control, 0, Qt::AlignVCenter);
  }
  // The main button is left out because its font changes with its state.
  for (AudioPlayerBarButton* symbolic : {previous_, next_, continuous_, follow_, karaoke_, orp_}) {
    symbolic->setFont(FontToken::ui11Semibold());
  }

  // The badges of the four controls with a Ctrl shortcut, shown while Ctrl is held.
  const auto hint = [&ui, &settings](QWidget* control, const QString& label) {
    new ModifierShortcutHint(control, ui, settings, label, ShortcutHintModifier::command,
                             Qt::AlignTop | Qt::AlignRight);
  };
  // The same shortcut strings go into these controls' tooltips through helpText(), so a changed
  // shortcut has to be altered in both places.
  hint(continuous_, QStringLiteral("⌘⌥C"));
  hint(follow_, QStringLiteral("⌘⌥F"));
  hint(karaoke_, QStringLiteral("⌘⌥K"));
  hint(orp_, QStringLiteral("⌘⇧⌥S"));

  // The session is stepped before the status is refreshed, so that the status is worked out after
  // the step. The next button keeps the same order.
  connect(previous_, &QAbstractButton::clicked, this, [this] {
    playerBarCall(actions_.loadAdjacentSession, -1);
    playerBarCall(actions_.refreshViewportStatus);
  });
  connect(next_, &QAbstractButton::clicked, this, [this] {
    playerBarCall(actions_.loadAdjacentSession, 1);
    playerBarCall(actions_.refreshViewportStatus);
  });
  // Playability is asked at the moment of the click. The generate and stop faces send the same
  // action, so telling a start from a stop is up to its receiver.
  connect(main_, &QAbstractButton::clicked, this, [this] {
    if (isPlayable()) {
      playerBarCall(actions_.togglePlayback);
    } else {
      playerBarCall(actions_.generateCurrentPageVoice);
    }
  });
  connect(continuous_, &QAbstractButton::clicked, this, [this] { playerBarCall(actions_.toggleContinuousNarration); });
  connect(follow_, &QAbstractButton::clicked, this, [this] { playerBarCall(actions_.toggleKaraokeFollow); });
  connect(minus_, &QAbstractButton::clicked, this, [this] { playerBarCall(actions_.adjustAudioRate, -1); });
  connect(plus_, &QAbstractButton::clicked, this, [this] { playerBarCall(actions_.adjustAudioRate, 1); });

  // Blends opacity (first) and scale (second) between the two stored looks: a scale going from 1.0
  // to 1.2 would stand at 1.1 when progress is 0.5. The callback reads the members at each step,
  // so they have to be set before a transition is started.
  busyLook_ = new ProgressTransition(this, [this](double progress) {
    main_->setGlyphLook(busyLookFrom_.first + (busyLookTo_.first - busyLookFrom_.first) * progress,
                        busyLookFrom_.second + (busyLookTo_.second - busyLookFrom_.second) * progress);
  });

  // The bar follows the voice store; the playback position only moves the highlight, and the
  // window's page label changes which page a generation is for.
  connect(&store_, &VoiceStore::changed, this, &AudioPlayerBar::refresh);
  connect(&store_.playbackProgress(), &VoicePlaybackProgressStore::currentTimeChanged, this, [this] {
    // A hidden bar skips position and page changes; followVisibility() and refresh() catch up when
    // it appears.
    if (shown_) updateHighlight();
  });
  connect(&ui, &Store::changed, this, [this] {
    if (shown_) refreshMainButton();
  });
  // The first refresh comes last because it may touch the buttons and busyLook_, which have to
  // exist by then.
  setVisible(false);
  refresh();
}

AudioPlayerBar::~AudioPlayerBar() = default;

// Gives three lines: the title, the detail, and "Shortcut: " with the design's key signs turned
// into their Linux label.
QString AudioPlayerBar::helpText(const QString& title, const QString& detail, const QString& designShortcut) {
  return title + u'\n' + detail + QStringLiteral("\nShortcut: ") + ShortcutNotation::linuxLabel(designShortcut);
}

int AudioPlayerBar::busyPhase(const QDateTime& time) {
  static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  // Half seconds since the reference, rounded down (also before it), modulo 3.
  const qint64 halves = qint64(std::floor(double(reference.msecsTo(time)) / 500.0));
  // In C++ the remainder of a negative number is negative or zero, hence the added 3. 1700 ms
  // after the reference gives 3 halves and phase 0; 700 ms before it gives -2 halves, remainder -2
  // and phase 1.
  return int(((halves % 3) + 3) % 3);
}

// Loaded audio whose duration is still 0 does not count, so the main button then offers to
// generate or stop instead of to play.
bool AudioPlayerBar::isPlayable() const { return store_.hasLoadedAudio() && store_.playbackProgress().duration() > 0; }

// Playability is tested first: a generation running beside playable audio leaves the button at
// play or pause, and stop appears only when there is nothing to play yet.
AudioPlayerBar::MainState AudioPlayerBar::mainState() const {
  if (isPlayable()) return store_.playing() ? MainState::pause : MainState::play;
  return store_.loading() || store_.generating() ? MainState::stop : MainState::generate;
}

// A selection takes precedence over the page. Otherwise the page label is asked for afresh on each
// call, so page "p.4" gives "p.4", or "p.4 onward" with continuous narration on.
QString AudioPlayerBar::targetLabel() const {
  if (store_.targetSelectionID()) return QStringLiteral("selection");
  const QString page = actions_.viewedPageLabel ? actions_.viewedPageLabel() : QStringLiteral("p.1");
  return store_.continuousEnabled() ? page + QStringLiteral(" onward") : page;
}

void AudioPlayerBar::refresh() {
  // Has to come first: on appearing it records the current play state and reading view, so the
  // comparisons below do not update the highlight a second time.
  followVisibility();
  if (!shown_) return;
  // The observers of play state and reading view act on changes only.
  if (store_.playing() != observedPlaying_) {
    // Recorded before the update, which may change the store and bring refresh() back in. Recorded
    // afterwards, the nested run would see the same difference and update again. The reading view
    // below follows the same order.
    observedPlaying_ = store_.playing();
    updateHighlight();
  }
  if (store_.displayMode() != observedMode_) {
    observedMode_ = store_.displayMode();
    updateHighlight();
  }
  // What the highlight update changed was handled within it; it may even have closed the player.
  if (!shown_) return;
  refreshMainButton();
  refreshToggles();
  refreshReadingView();
  // Saved narrations are pages: while a selection is the target there is nothing to step to.
  const bool pageTarget = !store_.targetSelectionID().has_value();
  previous_->setEnabled(pageTarget);
  next_->setEnabled(pageTarget);
  rateLabel_->setText(VoiceStore::rateLabel(store_.rate()));
}

// Acts on a change of visibility and does nothing otherwise. shown_ is set before the highlight is
// touched, so a refresh() that this sets off finds the change already made.
void AudioPlayerBar::followVisibility() {
  if (store_.visible() == shown_) return;
  shown_ = store_.visible();
  setVisible(shown_);
  if (shown_) {
    observedPlaying_ = store_.playing();
    observedMode_ = store_.displayMode();
    // The position the bar appears at counts as a published one.
    updateHighlight();
  } else {
    // The timer must not go on ticking for a hidden bar, and the highlight in the document would
    // otherwise outlive the player.
    stopBusyGlyph();
    playerBarCall(actions_.clearKaraoke);
  }
}

void AudioPlayerBar::updateHighlight() { playerBarCall(actions_.updateKaraokeHighlight); }

// Redraws the main button in three steps: symbol and texts for the state, then the progress line,
// then the pulse. It is also run alone when the window's state changes, since the viewed page is
// part of the generate and stop texts.
void AudioPlayerBar::refreshMainButton() {
  const MainState state = mainState();
  // The play and pause texts name no target, so the page label is not asked for in those states.
  const QString target = state == MainState::pause || state == MainState::play ? QString() : targetLabel();
  QString title;
  QString detail;
  // Holds for stop and generate; the two playable states replace it with Space.
  QString shortcut = QStringLiteral("G");
  QString value;
  switch (state) {
    case MainState::pause:
      main_->setGlyph(QStringLiteral("pause.fill"));
      title = QStringLiteral("Pause narration");
      detail = QStringLiteral("Pause the loaded audio.");
      shortcut = QStringLiteral("Space");
      break;
    case MainState::play:
      main_->setGlyph(QStringLiteral("play.fill"));
      title = QStringLiteral("Play narration");
      detail = QStringLiteral("Play the loaded audio.");
      shortcut = QStringLiteral("Space");
      break;
    case MainState::stop: {
      main_->setGlyph(QStringLiteral("waveform.path.ecg"));
      title = QStringLiteral("Stop audio generation");
      const QString status = store_.generationStatus().trimmed();
      // With target "p.3", a status of "Encoding" reads "Encoding for p.3; click to stop.", and a
      // blank one "Preparing audio for p.3; click to stop."
      detail = status.isEmpty() ? QStringLiteral("Preparing audio for ") + target + QStringLiteral("; click to stop.")
                                : status + QStringLiteral(" for ") + target + QStringLiteral("; click to stop.");
      if (const std::optional<double> progress = store_.generationProgress()) {
        // Spoken within 0 ... 100, as the line is drawn within the button.
        const double share = std::isnan(*progress) ? 0.0 : std::clamp(*progress, 0.0, 1.0);
        value = QString::number(std::lround(share * 100)) + QStringLiteral(" percent");
      } else {
        value = QStringLiteral("Preparing");
      }
      break;
    }
    case MainState::generate:
      main_->setGlyph(QStringLiteral("waveform.badge.plus"));
      title = QStringLiteral("Generate audio for ") + target;
      detail = QStringLiteral("Create narration for ") + target + u'.';
      break;
  }
  const bool playable = state == MainState::pause || state == MainState::play;
  const QFont& font = playable ? FontToken::ui12Semibold() : FontToken::ui11Semibold();
  if (main_->font() != font) main_->setFont(font);
  describe(*main_, title, helpText(title, detail, shortcut));
  // Empty in every state but stop, which clears the percentage left by a finished generation.
  main_->setAccessibleValue(value);

  // A generation under way shows its progress, also beside playable audio (continuous narration).
  if (store_.loading() || store_.generating()) {
    const std::optional<double> progress = store_.generationProgress();
    // Without a known figure the progress is indeterminate, and the 0 merely fills the argument.
    main_->setProgress(
        progress ? AudioPlayerBarButton::Progress::determinate : AudioPlayerBarButton::Progress::indeterminate,
        progress.value_or(0));
  } else {
    main_->setProgress(AudioPlayerBarButton::Progress::none);
  }
  // The pulse belongs to the stop face alone: a generation beside playable audio shows its
  // progress line without it. Both calls may be repeated on each refresh.
  if (state == MainState::stop) {
    startBusyGlyph();
  } else {
    stopBusyGlyph();
  }
}

// The tooltips say what a click will do and the spoken values say how things stand, so a toggle
// that is on reads "Turn off ..." with the value "On".
void AudioPlayerBar::refreshToggles() {
  const bool continuous = store_.continuousEnabled();
  lookSwitched(*continuous_, continuous);
  continuous_->setToolTip(
      continuous ? helpText(QStringLiteral("Turn off continuous narration"),
                            QStringLiteral("Stop generating future pages after the current buffered audio."),
                            QStringLiteral("⌘⌥C"))
                 : helpText(QStringLiteral("Turn on continuous narration"),
                            QStringLiteral("Generate from the current page and continue through following pages."),
                            QStringLiteral("⌘⌥C")));
  continuous_->setAccessibleValue(playerBarOnOff(continuous));

  const bool following = store_.karaokeAutoFollowEnabled();
  lookSwitched(*follow_, following);
  follow_->setGlyph(following ? QStringLiteral("scope") : QStringLiteral("location.viewfinder"));
  // The detail depends on the reading view as well as on the toggle, so a change of view has to
  // pass through here too.
  follow_->setToolTip(
      helpText(following ? QStringLiteral("Turn off karaoke follow") : QStringLiteral("Turn on karaoke follow"),
               store_.displayMode() == ReadingDisplayMode::karaoke
                   ? QStringLiteral("Keep the spoken word within the middle of the visible page.")
                   : QStringLiteral("Switch to Karaoke view and follow the spoken word."),
               QStringLiteral("⌘⌥F")));
  follow_->setAccessibleValue(playerBarOnOff(following));
}

// Marks the current segment and gives the group one spoken value. In karaoke view with "river"
// being spoken, that value is "Karaoke, current word river"; without a word, or in the other view,
// it is the view's label.
void AudioPlayerBar::refreshReadingView() {
  const ReadingDisplayMode mode = store_.displayMode();
  // The unselected segment's fill is faded to 70 %.
  constexpr double unselectedFill = 0.7;
  lookSwitched(*karaoke_, mode == ReadingDisplayMode::karaoke, unselectedFill);
  lookSwitched(*orp_, mode == ReadingDisplayMode::orp, unselectedFill);
  karaoke_->setAccessibleValue(mode == ReadingDisplayMode::karaoke ? QStringLiteral("Selected") : QString());
  orp_->setAccessibleValue(mode == ReadingDisplayMode::orp ? QStringLiteral("Selected") : QString());
  const QString& word = store_.currentSpokenWord();
  picker_->setAccessibleValue(mode == ReadingDisplayMode::karaoke && !word.isEmpty()
                                  ? QStringLiteral("Karaoke, current word ") + word
                                  : readingDisplayModeLabel(mode));
}

// Called on each refresh in the stop state, so a timer already running is left alone and the pulse
// does not start over. The first look is drawn at once instead of waiting for the first tick.
void AudioPlayerBar::startBusyGlyph() {
  if (busyTimer_) return;
  busyTimer_ = clock_.startRepeating(busyRedrawInterval, this, [this] { redrawBusyGlyph(); });
  redrawBusyGlyph();
}

// Returns the symbol to its plain look. Forgetting the phase makes the next start count as a first
// one, which appears without easing.
void AudioPlayerBar::stopBusyGlyph() {
  busyTimer_.reset();
  busyPhase_.reset();
  // Both ends are made plain before the transition is moved, so any step it takes draws the plain
  // look whatever its progress.
  busyLookFrom_ = busyLookTo_ = {1, 1};
  busyLook_->moveTo(1, std::chrono::milliseconds(0), true);
  main_->setGlyphLook(1, 1);
}

void AudioPlayerBar::redrawBusyGlyph() {
  const int phase = busyPhase(clock_.wallNow());
  // A tick that falls in the same half second finds the phase unchanged and leaves a running
  // transition undisturbed.
  if (busyPhase_ == phase) return;
  const bool first = !busyPhase_.has_value();
  busyPhase_ = phase;
  // Phase 0 is dimmed, phase 1 raised, phase 2 plain.
  const std::pair<double, double> look = phase == 0   ? std::pair{busyDimmedOpacity, 1.0}
                                         : phase == 1 ? std::pair{1.0, busyRaisedScale}
                                                      : std::pair{1.0, 1.0};
  // Starts from the look on screen, so a phase change that arrives in mid-transition goes on from
  // there without a jump. It is read before the transition is set back to 0, since a step taken
  // there then redraws this same look.
  busyLookFrom_ = {main_->glyphOpacity(), main_->glyphScale()};
  busyLookTo_ = look;
  // The first phase shown appears as it is; each change after it is eased.
  busyLook_->moveTo(0, std::chrono::milliseconds(0), true);
  if (first) {
    busyLook_->moveTo(1, std::chrono::milliseconds(0), true);
  } else {
    busyLook_->moveTo(1, Motion::easeInOut(busyPhaseChange).unlessMotionReduced());
  }
}
