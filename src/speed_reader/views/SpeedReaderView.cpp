/*
 * Assembles the speed reader's card and ties its life to a session it owns. The header, stage,
 * track and control bar share that session; clicks and keys call it or the application state, and
 * the resulting change signals run refresh(), which rewrites the header and the completion
 * figures. Showing the card starts the session and registers its keys, and hiding it stops both.
 * The session must exist before the parts are built, and the parts before the first refresh().
 */
#include "speed_reader/views/SpeedReaderView.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "narration/VoiceStore.h"
#include "platform/desktop/ShortcutNotation.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/SpeedReaderStore.h"
#include "speed_reader/views/KeyCap.h"
#include "speed_reader/views/SpeedReaderControlBar.h"
#include "speed_reader/views/SpeedReaderProgressTrack.h"
#include "speed_reader/views/SpeedReaderWordStage.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

// Units the back and ahead keys move by.
constexpr int speedReaderKeyStep = 5;

// The accent in both halves of the pair, so it does not vary with the appearance.
DynamicColor cardAccent() { return DynamicColor{Palette::accent(), Palette::accent()}; }

// A header or completion button: its widgets on no fill, in an accent outline of radius 5.
PlainContentButton* outlinedButton(const char* name, double outlineOpacity, const QMargins& padding, QWidget* parent) {
  // Only the starting look is set here. The voice button gets a new one on each refresh, while the
  // play and completion buttons keep this one.
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setLook({.outline = cardAccent(), .outlineOpacity = outlineOpacity, .cornerRadius = 5});
  button->content()->setContentsMargins(padding);
  return button;
}

// The voice-sync tooltips name its chord as the desktop shows it.
QString voiceSyncChord() { return ShortcutNotation::linuxLabel(QStringLiteral("⌘⇧⌥S")); }
QString continuousChord() { return ShortcutNotation::linuxLabel(QStringLiteral("⌘⌥C")); }

}  // namespace

SpeedReaderView::SpeedReaderView(AppState& state, QWidget* parent) : QWidget(parent), state_(&state) {
  setObjectName(QStringLiteral("speedReader"));
  // Created first because the header, completion screen, stage, track and control bar built below
  // take this pointer. As a child of the view it is deleted along with it.
  session_ = new SpeedReaderSession(state.speedReaderSessionRuntime(), Clock::shared(), nullptr, this);

  auto* bands = new QVBoxLayout(this);
  bands->setContentsMargins(0, 0, 0, 0);
  bands->setSpacing(0);
  bands->addWidget(makeHeader());
  bands->addWidget(new DividerLine(Qt::Horizontal, 1, this));
  stage_ = new SpeedReaderWordStage(session_, state.speedReader.get(), state.ui.get(), this);
  stage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The completion screen is built here, with its handlers and its figures label, but handed to
  // the stage, which takes it as its completion content.
  stage_->setCompletionContent(makeCompletionScreen());
  // The only band with a stretch factor, so spare height goes to the words and the others keep
  // their own heights.
  bands->addWidget(stage_, 1);
  track_ = new SpeedReaderProgressTrack(session_, state.ui.get(), this);
  bands->addWidget(track_);
  controls_ = new SpeedReaderControlBar(session_, state.speedReader.get(), state.voiceStore.get(), this);
  bands->addWidget(controls_);

  // The header mixes values from the session, the reader's store and the voice store, so a change
  // in any of the three refreshes it.
  for (Store* source : std::initializer_list<Store*>{session_, state.speedReader.get(), state.voiceStore.get()}) {
    connect(source, &Store::changed, this, &SpeedReaderView::refresh);
  }
  // The card's background follows the reader's dark switch.
  connect(state.ui.get(), &Store::changed, this, qOverload<>(&QWidget::update));
  // Has to come after the bands are built: refresh() uses the header's widgets and the figures
  // label without testing them for null.
  refresh();
}

// The registered key handlers would otherwise outlive the view if it is destroyed while still
// showing. After a hide the tokens are already empty and this does nothing.
SpeedReaderView::~SpeedReaderView() { unregisterKeymapScope(); }

// Builds the row with empty labels; refresh() gives them their text, so nothing here reads a
// store. The title stands at the left, and the stretch after it pushes the rest to the right.
QWidget* SpeedReaderView::makeHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("header"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(10);

  QFont titleFont = FontToken::ui10Semibold();
  titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
  title_ = makeToneLabel(QString(), titleFont, cardAccent(), "title", header);
  row->addWidget(title_);
  row->addStretch(1);
  position_ = makeToneLabel(QString(), FontToken::mono10(), Palette::ink(), "position", header);
  row->addWidget(position_);
  remaining_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "remaining", header);
  row->addWidget(remaining_);

  play_ = outlinedButton("playButton", 0.6, QMargins(8, 0, 8, 0), header);
  play_->setFixedHeight(20);
  playText_ = makeToneLabel(QString(), FontToken::ui10Semibold(), cardAccent(), "playLabel", play_);
  play_->content()->addWidget(playText_, 0, Qt::AlignCenter);
  row->addWidget(play_);

  voice_ = outlinedButton("voiceButton", 0.6, QMargins(7, 0, 7, 0), header);
  voice_->setFixedHeight(20);
  voice_->content()->setSpacing(4);
  voiceGlyph_ =
      new SymbolGlyph(QStringLiteral("speaker.wave.2"), FontToken::ui10Semibold(), Palette::mutedInk(), voice_);
  voice_->content()->addWidget(voiceGlyph_, 0, Qt::AlignCenter);
  // The small progress indicator at half its size.
  voiceSpinner_ = new ActivitySpinner(8, Palette::accent(), voice_);
  voiceSpinner_->setObjectName(QStringLiteral("voiceSpinner"));
  voice_->content()->addWidget(voiceSpinner_, 0, Qt::AlignCenter);
  row->addWidget(voice_);

  continuous_ = new PlainContentButton(Qt::Horizontal, header);
  continuous_->setObjectName(QStringLiteral("continuousButton"));
  continuous_->setFixedSize(26, 20);
  // Checkable so that the button carries an on or off state, but the session's flag decides it:
  // refresh() sets the check mark from there.
  continuous_->setCheckable(true);
  continuous_->setAccessibleName(QStringLiteral("Continuous speed reading"));
  continuousGlyph_ =
      new SymbolGlyph(QStringLiteral("infinity"), FontToken::ui10Semibold(), Palette::mutedInk(), continuous_);
  continuous_->content()->addWidget(continuousGlyph_, 0, Qt::AlignCenter);
  row->addWidget(continuous_);

  close_ = new PlainContentButton(Qt::Horizontal, header);
  close_->setObjectName(QStringLiteral("closeButton"));
  close_->setFixedSize(22, 22);
  close_->setLook({.fill = DynamicColor{Qt::black, Qt::black}, .fillOpacity = 0.2, .cornerRadius = 5});
  close_->content()->addWidget(
      new SymbolGlyph(QStringLiteral("xmark"), FontToken::ui10Semibold(), Palette::mutedInk(), close_), 0,
      Qt::AlignCenter);
  close_->setToolTip(QStringLiteral("Close speed reader"));
  close_->setAccessibleName(QStringLiteral("Close speed reader"));
  row->addWidget(close_);

  // The handlers capture weak copies, so a click that arrives after the session or the state is
  // gone is ignored.
  const QPointer<SpeedReaderSession> session(session_);
  const QPointer<AppState> state = state_;
  connect(play_, &QAbstractButton::clicked, this, [session] {
    if (session) session->togglePlayback();
  });
  // Voice sync is switched by the application state and not by the session; the "g" key takes the
  // same path.
  connect(voice_, &QAbstractButton::clicked, this, [state] {
    if (state) state->toggleVoiceSyncedSpeedReader();
  });
  connect(continuous_, &QAbstractButton::clicked, this, [this, session] {
    if (session) session->toggleContinuousReading();
    // The click checked or cleared the button by itself: it shows the flag again.
    refresh();
  });
  connect(close_, &QAbstractButton::clicked, this, [session] {
    if (session) session->closeReader();
  });
  return header;
}

// Built once and kept. refresh() updates its figures even while it is not on show, so they are
// current when the stage brings it up.
QWidget* SpeedReaderView::makeCompletionScreen() {
  completion_ = new QWidget(this);
  completion_->setObjectName(QStringLiteral("completionScreen"));
  auto* column = new QVBoxLayout(completion_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* title = makeToneLabel(QStringLiteral("Session Complete"), FontToken::serif18Semibold(), Palette::ink(),
                              "completionTitle", completion_);
  column->addWidget(title, 0, Qt::AlignHCenter);
  figures_ = makeToneLabel(QString(), FontToken::mono11(), Palette::mutedInk(), "completionFigures", completion_);
  column->addWidget(figures_, 0, Qt::AlignHCenter);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  readAgain_ = outlinedButton("readAgainButton", 0.7, QMargins(10, 6, 10, 6), completion_);
  readAgain_->content()->addWidget(makeToneLabel(QStringLiteral("Read Again"), FontToken::ui11Semibold(), cardAccent(),
                                                 "readAgainLabel", readAgain_));
  quiz_ = outlinedButton("quizButton", 0.7, QMargins(10, 6, 10, 6), completion_);
  quiz_->content()->setSpacing(6);
  quiz_->content()->addWidget(
      makeToneLabel(QStringLiteral("Quiz this Passage"), FontToken::ui11Semibold(), cardAccent(), "quizLabel", quiz_),
      0, Qt::AlignVCenter);
  // The key cap lets the mouse through, so a click on it still presses the quiz button.
  quiz_->content()->addWidget(new KeyCap(QStringLiteral("Q"), FontToken::mono9Semibold(), quiz_), 0, Qt::AlignVCenter);
  buttons->addWidget(readAgain_);
  buttons->addWidget(quiz_);
  column->addLayout(buttons);
  column->setAlignment(buttons, Qt::AlignHCenter);

  const QPointer<SpeedReaderSession> session(session_);
  connect(readAgain_, &QAbstractButton::clicked, this, [session] {
    if (session) session->restartSession();
  });
  connect(quiz_, &QAbstractButton::clicked, this, [session] {
    if (session) session->quizThisPassage();
  });
  return completion_;
}

// Takes 84% of the offered width and 34% of the height, each held within its limits. An offer of
// 1200 by 800 gives 1008 by 272. The lower limits win over a small offer: 800 by 600 would give
// 672 by 204 and becomes 760 by 250.
QSize SpeedReaderView::cardSize(const QSize& offered) {
  const int width = int(std::lround(std::min(std::max(offered.width() * 0.84, 760.0), 1120.0)));
  const int height = int(std::lround(std::min(std::max(offered.height() * 0.34, 250.0), 340.0)));
  return {width, height};
}

// Without a parent the offer is an invalid size of -1 by -1, which the lower limits turn into 760
// by 250.
QSize SpeedReaderView::sizeHint() const { return cardSize(parentWidget() ? parentWidget()->size() : QSize()); }

// The dark background is black at 90% opacity, so a little of what lies behind shows through. With
// the state gone the canvas colour is used.
QColor SpeedReaderView::background() const {
  const bool dark = state_ && state_->ui->isDarkMode();
  return dark ? QColor::fromRgbF(0, 0, 0, 0.9f) : Palette::canvas().current();
}

void SpeedReaderView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // Inset by half the border's width, so that the outline is drawn whole inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
  painter.fillPath(shape, background());
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawPath(shape);
}

void SpeedReaderView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous event comes from the window system and not from a call in the program. The hide
  // handler skips those too, so starting and stopping stay paired.
  if (event->spontaneous()) return;
  // The first showing begins the session; showing again (the window restored) only goes on.
  if (!appeared_) {
    // Never cleared, so appear() runs once in the view's life and later showings take the other
    // branch.
    appeared_ = true;
    session_->appear();
  } else {
    session_->startTicking();
  }
  registerKeymapScope();
}

// Undoes what showEvent() started: the session is told it has gone and the keys are given back.
// The view and its session stay alive, ready for another showing.
void SpeedReaderView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  session_->disappear();
  unregisterKeymapScope();
}

void SpeedReaderView::registerKeymapScope() {
  // Keeps a second showing from registering the keys twice. One token is enough to test, as both
  // are set together below and cleared together in unregisterKeymapScope().
  if (keymapToken_ || !state_) return;
  const QPointer<SpeedReaderSession> session(session_);
  const QPointer<AppState> state = state_;
  const QPointer<UIStore> ui(state_->ui.get());
  // Wraps a function on the session as a key action. The action returns true even if the session
  // is gone. It takes a plain function pointer, so the lambdas passed in must capture nothing; an
  // action that needs more, such as the voice one, is written out in full.
  const auto act = [session](void (*body)(SpeedReaderSession&)) {
    return [session, body] {
      if (session) body(*session);
      return true;
    };
  };
  // A null legend becomes an empty optional. The two shifted rate keys use it, since their
  // unshifted twins already carry the description.
  const auto binding = [](const char* id, KeyToken token, quint64 modifiers, const char* legend,
                          std::function<bool()> action) {
    return KeyBinding{QLatin1String(id), token, modifiers,
                      legend ? std::optional<QString>(QLatin1String(legend)) : std::nullopt, std::move(action)};
  };
  using namespace ModifierFlags;
  // Both rate directions are bound twice, without and with shift, so "=" and "+" both speed up and
  // "-" and "_" both slow down, by the same step as the bar's buttons. The legends "Back 5 words"
  // and "Ahead 5 words" spell out speedReaderKeyStep and must be changed along with it.
  QList<KeyBinding> bindings{
      binding("play", KeyToken::code(KeyCodes::space), 0, "Play / pause",
              act([](SpeedReaderSession& s) { s.togglePlayback(); })),
      binding("back", KeyToken::code(KeyCodes::leftArrow), 0, "Back 5 words",
              act([](SpeedReaderSession& s) { s.step(-speedReaderKeyStep); })),
      binding("ahead", KeyToken::code(KeyCodes::rightArrow), 0, "Ahead 5 words",
              act([](SpeedReaderSession& s) { s.step(speedReaderKeyStep); })),
      binding("prev_page", KeyToken::character(QStringLiteral("[")), 0, "Previous page",
              act([](SpeedReaderSession& s) { s.stepPage(-1); })),
      binding("next_page", KeyToken::character(QStringLiteral("]")), 0, "Next page",
              act([](SpeedReaderSession& s) { s.stepPage(1); })),
      binding("voice_sync", KeyToken::character(QStringLiteral("g")), 0, "Voice-synced reading",
              [state] {
                if (state) state->toggleVoiceSyncedSpeedReader();
                return true;
              }),
      binding("continuous", KeyToken::code(KeyCodes::c), command | option, "Toggle continuous reading",
              act([](SpeedReaderSession& s) { s.toggleContinuous(); })),
      binding("faster", KeyToken::character(QStringLiteral("=")), 0, "Faster",
              act([](SpeedReaderSession& s) { s.adjustRate(SpeedReaderControlBar::rateStep); })),
      binding("faster_shift", KeyToken::character(QStringLiteral("+")), shift, nullptr,
              act([](SpeedReaderSession& s) { s.adjustRate(SpeedReaderControlBar::rateStep); })),
      binding("slower", KeyToken::character(QStringLiteral("-")), 0, "Slower",
              act([](SpeedReaderSession& s) { s.adjustRate(-SpeedReaderControlBar::rateStep); })),
      binding("slower_shift", KeyToken::character(QStringLiteral("_")), shift, nullptr,
              act([](SpeedReaderSession& s) { s.adjustRate(-SpeedReaderControlBar::rateStep); })),
      binding("quiz", KeyToken::character(QStringLiteral("q")), 0, "Quiz this passage",
              act([](SpeedReaderSession& s) { s.quizThisPassage(); })),
  };
  // Evaluated when called and not at registration, so the answer turns false as soon as another
  // modal is the active one, even if this view has not been hidden yet.
  const auto active = [ui] { return ui && ui->activeModal() == ActiveModal::speedReader; };
  KeymapRegistry& keymap = *state_->keymap;
  // It blocks the reading keys behind it (a plain "c" is no flashcard key over the reader); the
  // fallback keys of the reader's own mode still follow.
  keymapToken_ = keymap.registerScope(QStringLiteral("speedReader"), 400, false, true, active, bindings);
  // Escape closes the reader, as its legend says.
  escapeToken_ = keymap.registerSurface(QStringLiteral("speedReader"), active, [session] {
    if (session) session->closeReader();
  });
}

// Can be called again at no cost: the tokens are emptied the first time, so the destructor
// following a hide finds nothing to remove. It also clears the way for the next showing to
// register anew.
void SpeedReaderView::unregisterKeymapScope() {
  if (!state_) return;
  // The loop runs over pointers to the two members, so that reset() empties the members themselves
  // and not copies. Hence the double dereference: first the pointer, then the optional.
  for (std::optional<KeymapRegistry::ScopeToken>* token : {&keymapToken_, &escapeToken_}) {
    if (*token) state_->keymap->unregister(**token);
    token->reset();
  }
}

// Rewrites the header and the completion figures from the present state without asking what
// changed. It only reads the stores and the session, so running it from their change signals
// starts no new round.
void SpeedReaderView::refresh() {
  if (!state_) return;
  const SpeedReaderStore& store = *state_->speedReader;
  const VoiceStore& voice = *state_->voiceStore;
  const SpeedReaderSession& session = *session_;
  const int count = int(session.displayUnits().size());

  title_->setText(QStringLiteral("Speed Reader · ") + store.rangeLabel());
  // The index counts from zero: index 41 of 120 units shows "42 / 120". An index at or past the
  // end is held to "120 / 120", and with no units the text is "1 / 0".
  position_->setText(QStringLiteral("%1 / %2").arg(std::min(session.index() + 1, std::max(count, 1))).arg(count));
  remaining_->setText(session.remainingTimeText() + QStringLiteral(" remaining"));
  const QString play = session.isPlaybackActive() ? QStringLiteral("Pause") : QStringLiteral("Play");
  playText_->setText(play);
  play_->setAccessibleName(play);

  const bool synced = store.voiceSyncEnabled();
  const DynamicColor voiceInk = synced ? cardAccent() : Palette::mutedInk();
  voiceGlyph_->setSymbol(synced ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.wave.2"));
  voiceGlyph_->setColor(voiceInk);
  // Activity in the voice store alone is not enough: the spinner shows only while voice sync is
  // on.
  voiceSpinner_->setVisible(synced && (voice.loading() || voice.generating()));
  // A whole new look is passed, in which fields left out take their defaults, so the radius has to
  // be repeated here although it never changes.
  voice_->setLook({.outline = synced ? cardAccent() : Palette::hairline(),
                   .outlineOpacity = synced ? 0.6 : 1.0,
                   .cornerRadius = 5});
  const QString voiceTip =
      synced ? QStringLiteral("Voice sync on — narration drives the words (G or ") + voiceSyncChord() +
                   QStringLiteral(" turns it off)")
             : QStringLiteral("Generate narration and read along (G or ") + voiceSyncChord() + QStringLiteral(")");
  voice_->setToolTip(voiceTip);
  voice_->setAccessibleName(voiceTip);

  const bool on = session.continuousShown();
  // setChecked() does not emit clicked, which is the signal the toggle is connected to, so showing
  // the flag cannot switch it again.
  continuous_->setChecked(on);
  // On fills the button with the accent; off leaves it without a fill, in a hairline outline. The
  // glyph turns black when on, to stand out from that fill.
  continuous_->setLook({.fill = on ? std::optional<DynamicColor>(cardAccent()) : std::nullopt,
                        .outline = on ? cardAccent() : Palette::hairline(),
                        .outlineOpacity = on ? 0.7 : 1.0,
                        .cornerRadius = 5});
  continuousGlyph_->setColor(on ? DynamicColor{Qt::black, Qt::black} : Palette::mutedInk());
  continuous_->setToolTip(on ? QStringLiteral("Continuous reading on · ") + continuousChord() +
                                   QStringLiteral(" turns it off")
                             : QStringLiteral("Continue onto the next page · ") + continuousChord());
  // The name set at construction stays fixed, and the on or off state is told to assistive tools
  // through the description.
  continuous_->setAccessibleDescription(on ? QStringLiteral("On") : QStringLiteral("Off"));

  figures_->setText(QStringLiteral("%1 words · %2 elapsed · %3 effective wpm")
                        .arg(session.completedWordCount())
                        .arg(session.elapsedText())
                        .arg(session.effectiveWordsPerMinute()));
}
