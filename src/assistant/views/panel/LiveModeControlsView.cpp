/*
 * Shows the live store's state as a row of controls, a status line and, during a session, a
 * compact live panel. The constructor builds the fixed widgets mostly without content; refresh()
 * then fills them in from the store and runs again on each changed signal, so no widget keeps
 * state of its own. Clicks go the other way, through the optional functions in actions_, and their
 * effect comes back by way of the store. Only the live panel and its expand button come and go,
 * with the session.
 */
#include "assistant/views/panel/LiveModeControlsView.h"

#include "app/style/FontToken.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "live/LiveModeStore.h"
#include "live/views/LivePanelView.h"
#include "quiz/views/QuizViewStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int expandSide = 24;
constexpr int expandInset = 8;
// Applied to smallSpinnerSide: 16 × 0.65 = 10.4 is the size asked of the spinner.
constexpr double spinnerScale = 0.65;
constexpr int smallSpinnerSide = 16;

// A symbol in a square that is all hit area.
PlainContentButton* squareButton(const QString& symbol, const DynamicColor& color, int side, const char* name,
                                 SymbolGlyph** glyph, QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setFixedSize(side, side);
  button->content()->setContentsMargins(0, 0, 0, 0);
  auto* made = new SymbolGlyph(symbol, FontToken::ui10Semibold(), color, button);
  button->content()->addWidget(made, 0, Qt::AlignCenter);
  // Passing null is allowed, and is what the copy and reveal buttons do: their symbol is fixed, so
  // nobody needs to reach it later.
  if (glyph) *glyph = made;
  return button;
}

// Keeps a button over the bottom trailing corner of the widget it watches.
class CornerPlacer : public QObject {
 public:
  // The button is the parent, so the placer is destroyed with it and Qt then drops the event
  // filter from the watched widget. No one else has to keep or delete the placer.
  CornerPlacer(QWidget* watched, QWidget* button) : QObject(button), watched_(watched), button_(button) {
    watched->installEventFilter(this);
    // Placed once right away, as no resize or show of the watched widget needs to follow.
    place();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) place();
    // False lets the event go on to the watched widget, which still has to handle its own resize
    // and show.
    return false;
  }

 private:
  // In a watched widget of 300 × 200, a button with side 24 lands at 300 - 24 - 8 = 268 and 200 -
  // 24 - 8 = 168. It is raised each time so that a sibling filling the same area, here the live
  // panel, does not cover it.
  void place() {
    button_->move(watched_->width() - button_->width() - expandInset,
                  watched_->height() - button_->height() - expandInset);
    button_->raise();
  }

  QWidget* watched_;
  QWidget* button_;
};

}  // namespace

LiveModeControlsView::LiveModeControlsView(LiveModeStore& store, LivePanelActions actions, Clock& clock,
                                           QWidget* parent)
    : QWidget(parent), store_(&store), actions_(std::move(actions)), clock_(clock) {
  setObjectName(QStringLiteral("liveModeControls"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(9);

  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("liveControlRow"));
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(7);
  symbol_ = new SymbolGlyph(QString(), FontToken::ui12Semibold(), QuizViewStyle::accent(), row);
  rowLayout->addWidget(symbol_);
  title_ = new ElidedLabel(QString(), Qt::ElideRight, row);
  title_->setObjectName(QStringLiteral("liveTitle"));
  title_->setFont(FontToken::ui12Semibold());
  title_->setColor(Palette::ink());
  rowLayout->addWidget(title_, 1);
  elapsed_ = makeToneLabel(QString(), FontToken::mono10Semibold(), QuizViewStyle::accent(), "liveElapsed", row);
  rowLayout->addWidget(elapsed_);

  startStop_ = squareButton(QStringLiteral("record.circle"), QuizViewStyle::accent(), buttonSide, "liveStartStopButton",
                            &startStopSymbol_, row);
  // The spinner shares the button's content with the start or stop symbol; refresh() shows exactly
  // one of the two.
  spinner_ = new ActivitySpinner(smallSpinnerSide * spinnerScale, Palette::mutedInk().current(), startStop_);
  startStop_->content()->addWidget(spinner_, 0, Qt::AlignCenter);
  connect(startStop_, &QAbstractButton::clicked, this, &LiveModeControlsView::pressStartStop);
  rowLayout->addWidget(startStop_);

  microphone_ = squareButton(QStringLiteral("mic.fill"), QuizViewStyle::accent(), buttonSide, "liveMicrophoneToggle",
                             &microphoneGlyph_, row);
  // The toggle does not switch its own look. It asks for the change, and refresh() redraws it from
  // the store's flags once the store reports one.
  connect(microphone_, &QAbstractButton::clicked, this, [this] {
    if (actions_.toggleCaptureSource) actions_.toggleCaptureSource(LiveModeStore::CaptureSource::microphone);
  });
  rowLayout->addWidget(microphone_);
  deviceAudio_ = squareButton(QStringLiteral("speaker.wave.2.fill"), QuizViewStyle::accent(), buttonSide,
                              "liveDeviceAudioToggle", &deviceAudioGlyph_, row);
  connect(deviceAudio_, &QAbstractButton::clicked, this, [this] {
    if (actions_.toggleCaptureSource) actions_.toggleCaptureSource(LiveModeStore::CaptureSource::systemAudio);
  });
  rowLayout->addWidget(deviceAudio_);

  copy_ = squareButton(QStringLiteral("point.topleft.down.to.point.bottomright.curvepath"), Palette::mutedInk(),
                       buttonSide, "liveCopyFolderButton", nullptr, row);
  copy_->setToolTip(QStringLiteral("Copy Live session folder path"));
  connect(copy_, &QAbstractButton::clicked, this, [this] {
    if (actions_.copySessionFolderPath) actions_.copySessionFolderPath();
  });
  rowLayout->addWidget(copy_);
  reveal_ =
      squareButton(QStringLiteral("folder"), Palette::mutedInk(), buttonSide, "liveRevealFolderButton", nullptr, row);
  reveal_->setToolTip(QStringLiteral("Reveal Live session folder in File Manager"));
  connect(reveal_, &QAbstractButton::clicked, this, [this] {
    if (actions_.revealSessionsFolder) actions_.revealSessionsFolder();
  });
  rowLayout->addWidget(reveal_);
  column->addWidget(row);

  status_ = new ClampedTextLabel(QString(), 2, Palette::mutedInk(), this);
  status_->setObjectName(QStringLiteral("liveStatusLine"));
  status_->setFont(FontToken::ui11());
  column->addWidget(status_);

  // Stays empty until a session runs; refresh() puts the live panel into its layout and lays the
  // expand button over it.
  liveHolder_ = new QWidget(this);
  liveHolder_->setObjectName(QStringLiteral("livePanelHolder"));
  auto* holderLayout = new QVBoxLayout(liveHolder_);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(liveHolder_);

  connect(&store, &LiveModeStore::changed, this, &LiveModeControlsView::refresh);
  // Needed once by hand, after all the widgets exist: it gives them their first content, and
  // builds the live panel at once if a session is already running.
  refresh();
}

// Running is tested before replay, so it wins if both could apply. Stopping has no symbol of its
// own here.
QString LiveModeControlsView::statusSymbol(const LiveModeStore& store) {
  if (store.isRunning()) return QStringLiteral("record.circle.fill");
  if (store.phase() == LiveModeStore::Phase::replay) return QStringLiteral("checkmark.circle.fill");
  return QStringLiteral("dot.radiowaves.left.and.right");
}

// Stopping is tested before the phase, so its title replaces whatever the phase would say. Idle
// leaves the switch for the general title.
QString LiveModeControlsView::titleText(const LiveModeStore& store) {
  if (store.isStopping()) return QStringLiteral("Stopping…");
  switch (store.phase()) {
    case LiveModeStore::Phase::preparing: return QStringLiteral("Starting recording");
    case LiveModeStore::Phase::recording: return QStringLiteral("Recording now");
    case LiveModeStore::Phase::replay: return QStringLiteral("Reviewing recording");
    case LiveModeStore::Phase::idle: break;
  }
  return QStringLiteral("Live Mode");
}

// Follows the same order as titleText(), so title and status line describe the same state. While
// preparing or recording, the store's own text is preferred and the fixed sentence fills in when
// that is empty.
QString LiveModeControlsView::statusText(const LiveModeStore& store) {
  if (store.isStopping()) return QStringLiteral("Saving transcript and recording…");
  switch (store.phase()) {
    case LiveModeStore::Phase::preparing:
      return store.statusLine().isEmpty() ? QStringLiteral("Loading speech model on demand") : store.statusLine();
    case LiveModeStore::Phase::recording:
      return store.sourceLabel().isEmpty() ? QStringLiteral("Microphone and transcript are active")
                                           : store.sourceLabel();
    // Trimmed first, so a description of only spaces gives the fixed sentence, not a blank line.
    case LiveModeStore::Phase::replay: {
      const QString description = store.sessionDescription().trimmed();
      return description.isEmpty() ? QStringLiteral("Completed session loaded for review") : description;
    }
    case LiveModeStore::Phase::idle: break;
  }
  // Only idle gets here. Any stored load time is shown, even zero: 850 gives "Parakeet loaded in
  // 850ms last run".
  if (const std::optional<qint64> loaded = store.modelLoadMs()) {
    return QStringLiteral("Parakeet loaded in ") + QString::number(*loaded) + QStringLiteral("ms last run");
  }
  return QStringLiteral("Start new or review a completed session");
}

// Brings every widget in line with the store and can be called at any time and any number of
// times: the plain widgets are simply set again, while the live panel is made or removed only when
// its presence differs from the running state.
void LiveModeControlsView::refresh() {
  const LiveModeStore* store = store_;
  // store_ clears itself when the store is destroyed; the block then keeps what it last showed.
  if (!store) return;
  const bool running = store->isRunning();
  const bool stopping = store->isStopping();
  symbol_->setSymbol(statusSymbol(*store));
  symbol_->setColor(running ? Palette::systemRed() : QuizViewStyle::accent());
  title_->setText(titleText(*store));
  status_->setText(statusText(*store));
  elapsed_->setVisible(running);
  if (running) elapsed_->setText(store->elapsedText());

  startStopSymbol_->setVisible(!stopping);
  spinner_->setVisible(stopping);
  startStopSymbol_->setSymbol(running ? QStringLiteral("stop.fill") : QStringLiteral("record.circle"));
  startStopSymbol_->setColor(running ? Palette::systemRed() : QuizViewStyle::accent());
  // Disabled during a stop so that it cannot be pressed twice; pressStartStop() checks the same
  // state itself.
  startStop_->setEnabled(!stopping);
  startStop_->setToolTip(stopping  ? QStringLiteral("Stopping and saving…")
                         : running ? QStringLiteral("Stop recording")
                                   : QStringLiteral("Start recording"));
  refreshToggle(microphone_, microphoneGlyph_, store->microphoneEnabled(), true);
  refreshToggle(deviceAudio_, deviceAudioGlyph_, store->systemAudioEnabled(), false);

  // The compact live panel exists only while a session runs.
  if (running && !livePanel_) {
    // livePanel_ is set before the store's visible flag is written below, so if that write
    // announces a change, the nested refresh() finds the panel present and does not build a second
    // one.
    livePanel_ = new LivePanelView(*store_, actions_, true, false, true, clock_, liveHolder_);
    liveHolder_->layout()->addWidget(livePanel_);
    SymbolGlyph* glyph = nullptr;
    expand_ = squareButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QuizViewStyle::accent(), expandSide,
                           "expandLiveButton", &glyph, liveHolder_);
    PlainContentButton::Look look;
    look.fill = Palette::surface();
    look.outline = Palette::hairline();
    look.cornerRadius = 6;
    expand_->setLook(look);
    expand_->setToolTip(QStringLiteral("Expand Live Mode"));
    connect(expand_, &QAbstractButton::clicked, this, [this] {
      if (store_) store_->setExpanded(true);
    });
    // Not stored, because the button owns the placer and takes it along when deleted.
    new CornerPlacer(liveHolder_, expand_);
    // The button is in no layout, and Qt leaves a child added to an already visible parent hidden
    // until it is shown explicitly.
    expand_->show();
    // The session's live panel shows here now; the recording pill is not needed.
    store_->setVisible(true);
  } else if (!running && livePanel_) {
    // Deleting the button clears expand_ by itself. The panel is only deleted later, so it is
    // hidden now and its pointer cleared by hand: otherwise livePanel_ would stay set until the
    // event loop runs, and a session started before then would get no panel.
    delete expand_;
    livePanel_->hide();
    livePanel_->deleteLater();
    livePanel_ = nullptr;
  }
  // A hidden holder takes no room in the column, so the status line is the last thing seen without
  // a session.
  liveHolder_->setVisible(running);
}

// Sets symbol, color, ground, tooltip and accessible name together, so that they agree on the
// state. An enabled microphone reads "Microphone on · click to mute" and is announced as
// "Microphone: on".
void LiveModeControlsView::refreshToggle(PlainContentButton* toggle, SymbolGlyph* glyph, bool enabled,
                                         bool microphone) {
  glyph->setSymbol(microphone
                       ? (enabled ? QStringLiteral("mic.fill") : QStringLiteral("mic.slash.fill"))
                       : (enabled ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.slash.fill")));
  glyph->setColor(enabled ? QuizViewStyle::accent() : withOpacity(Palette::mutedInk(), 0.72));
  PlainContentButton::Look look;
  look.cornerRadius = 5;
  // A muted input leaves the fill at the look's default; only an enabled one gets the faint accent
  // ground.
  if (enabled) {
    look.fill = QuizViewStyle::accent();
    look.fillOpacity = 0.1;
  }
  toggle->setLook(look);
  const QString input = microphone ? QStringLiteral("Microphone") : QStringLiteral("Device audio");
  toggle->setToolTip(input +
                     (enabled ? QStringLiteral(" on · click to mute") : QStringLiteral(" muted · click to enable")));
  toggle->setAccessibleName(input + (enabled ? QStringLiteral(": on") : QStringLiteral(": muted")));
}

// One button serves both directions, and the store's state at the moment of the click decides
// which. A click during a stop does nothing.
void LiveModeControlsView::pressStartStop() {
  LiveModeStore* store = store_;
  if (!store || store->isStopping()) return;
  // Set before the action, so the session counts as visible here by the time start or stop runs.
  store->setVisible(true);
  if (store->isRunning()) {
    if (actions_.stop) actions_.stop();
  } else if (actions_.start) {
    actions_.start();
  }
}
