#pragma once

#include "app/views/controls/PlainContentButton.h"
#include "base/Clock.h"
#include "live/views/LivePanelActions.h"
#include "live/views/LivePanelView.h"

#include <QPointer>
#include <QWidget>

class ActivitySpinner;
class ClampedTextLabel;
class ElidedLabel;
class LiveModeStore;
class SymbolGlyph;
class ToneLabel;

// The live block at the top of the study panel's audio tab: a row with the live state's symbol,
// title and, while a session runs, its elapsed time, then the start or stop button (a small
// spinner while a stop saves), the microphone and device-audio toggles and the buttons that copy
// and reveal the session folder; under it the status line, and while a session runs the compact
// live panel with a button over its corner that expands live mode. It reads the live store and
// calls the live engine; it writes only the store's visible and expanded flags.
class LiveModeControlsView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int buttonSide = 22;

  // While a session runs the block shows its live panel, and the store's visible flag is set then.
  LiveModeControlsView(LiveModeStore& store, LivePanelActions actions, Clock& clock, QWidget* parent = nullptr);

  // The symbol, title and status line for the store's state, by the first row that applies.
  static QString statusSymbol(const LiveModeStore& store);
  static QString titleText(const LiveModeStore& store);
  static QString statusText(const LiveModeStore& store);

  SymbolGlyph* stateSymbol() const { return symbol_; }
  ElidedLabel* titleLabel() const { return title_; }
  ClampedTextLabel* statusLine() const { return status_; }
  // Shown only while a session runs.
  ToneLabel* elapsedLabel() const { return elapsed_; }
  PlainContentButton* startStopButton() const { return startStop_; }
  SymbolGlyph* startStopSymbol() const { return startStopSymbol_; }
  ActivitySpinner* stopSpinner() const { return spinner_; }
  PlainContentButton* microphoneToggle() const { return microphone_; }
  PlainContentButton* deviceAudioToggle() const { return deviceAudio_; }
  PlainContentButton* copyFolderButton() const { return copy_; }
  PlainContentButton* revealFolderButton() const { return reveal_; }
  // Null while no session runs.
  LivePanelView* livePanel() const { return livePanel_; }
  PlainContentButton* expandButton() const { return expand_; }

 private:
  void refresh();
  void refreshToggle(PlainContentButton* toggle, SymbolGlyph* glyph, bool enabled, bool microphone);
  void pressStartStop();

  QPointer<LiveModeStore> store_;
  LivePanelActions actions_;
  Clock& clock_;
  SymbolGlyph* symbol_ = nullptr;
  ElidedLabel* title_ = nullptr;
  ToneLabel* elapsed_ = nullptr;
  PlainContentButton* startStop_ = nullptr;
  SymbolGlyph* startStopSymbol_ = nullptr;
  ActivitySpinner* spinner_ = nullptr;
  PlainContentButton* microphone_ = nullptr;
  SymbolGlyph* microphoneGlyph_ = nullptr;
  PlainContentButton* deviceAudio_ = nullptr;
  SymbolGlyph* deviceAudioGlyph_ = nullptr;
  PlainContentButton* copy_ = nullptr;
  PlainContentButton* reveal_ = nullptr;
  ClampedTextLabel* status_ = nullptr;
  QWidget* liveHolder_ = nullptr;
  QPointer<LivePanelView> livePanel_;
  QPointer<PlainContentButton> expand_;
};
