#pragma once

#include "commands/KeymapRegistry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ActivitySpinner;
class AppState;
class PlainContentButton;
class SpeedReaderControlBar;
class SpeedReaderProgressTrack;
class SpeedReaderSession;
class SpeedReaderWordStage;
class SymbolGlyph;
class ToneLabel;

// The speed reader: one card at the top of the document area with its header (what is read, the
// position, the time left, play or pause, voice sync, continuous reading, close), the word stage,
// the progress track and the control area. It owns the session, so each opening starts afresh,
// and while it is shown its keys are a scope of the application's key map. The card's inks
// follow the window's appearance; its background follows the reader's own dark switch.
class SpeedReaderView : public QWidget {
  Q_OBJECT
 public:
  static constexpr double cornerRadius = 12;

  SpeedReaderView(AppState& state, QWidget* parent = nullptr);
  ~SpeedReaderView() override;

  // The card for the room offered (the modal host's size): 84 % of its width within 760 ... 1120,
  // 34 % of its height within 250 ... 340.
  static QSize cardSize(const QSize& offered);
  QSize sizeHint() const override;

  // The background it is painted with now.
  QColor background() const;

  SpeedReaderSession* session() const { return session_; }
  ToneLabel* titleLabel() const { return title_; }
  ToneLabel* positionLabel() const { return position_; }
  ToneLabel* remainingLabel() const { return remaining_; }
  PlainContentButton* playButton() const { return play_; }
  ToneLabel* playLabel() const { return playText_; }
  PlainContentButton* voiceButton() const { return voice_; }
  SymbolGlyph* voiceGlyph() const { return voiceGlyph_; }
  ActivitySpinner* voiceSpinner() const { return voiceSpinner_; }
  PlainContentButton* continuousButton() const { return continuous_; }
  SymbolGlyph* continuousGlyph() const { return continuousGlyph_; }
  PlainContentButton* closeButton() const { return close_; }
  SpeedReaderWordStage* stage() const { return stage_; }
  SpeedReaderProgressTrack* progressTrack() const { return track_; }
  SpeedReaderControlBar* controlBar() const { return controls_; }
  QWidget* completionScreen() const { return completion_; }
  ToneLabel* completionFigures() const { return figures_; }
  PlainContentButton* readAgainButton() const { return readAgain_; }
  PlainContentButton* quizButton() const { return quiz_; }
  // The key scope while shown.
  const std::optional<KeymapRegistry::ScopeToken>& keymapToken() const { return keymapToken_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeCompletionScreen();
  void registerKeymapScope();
  void unregisterKeymapScope();
  void refresh();

  QPointer<AppState> state_;
  SpeedReaderSession* session_ = nullptr;
  bool appeared_ = false;
  std::optional<KeymapRegistry::ScopeToken> keymapToken_;
  std::optional<KeymapRegistry::ScopeToken> escapeToken_;

  ToneLabel* title_ = nullptr;
  ToneLabel* position_ = nullptr;
  ToneLabel* remaining_ = nullptr;
  PlainContentButton* play_ = nullptr;
  ToneLabel* playText_ = nullptr;
  PlainContentButton* voice_ = nullptr;
  SymbolGlyph* voiceGlyph_ = nullptr;
  ActivitySpinner* voiceSpinner_ = nullptr;
  PlainContentButton* continuous_ = nullptr;
  SymbolGlyph* continuousGlyph_ = nullptr;
  PlainContentButton* close_ = nullptr;
  SpeedReaderWordStage* stage_ = nullptr;
  SpeedReaderProgressTrack* track_ = nullptr;
  SpeedReaderControlBar* controls_ = nullptr;
  QWidget* completion_ = nullptr;
  ToneLabel* figures_ = nullptr;
  PlainContentButton* readAgain_ = nullptr;
  PlainContentButton* quiz_ = nullptr;
};
