#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class PlainContentButton;
class QSlider;
class SpeedReaderSession;
class SpeedReaderStore;
class ToneLabel;
class VoiceStore;

// The speed reader's control area: a rounded status bar with the rate controls, the words per
// minute in timer mode or the narration rate and its generation status or error while voice sync
// is on, and under it the legend of the reader's keys (text only).
class SpeedReaderControlBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int rateStep = 20;

  SpeedReaderControlBar(SpeedReaderSession* session, SpeedReaderStore* store, VoiceStore* voice,
                        QWidget* parent = nullptr);

  // The two forms of the status bar; one shows at a time.
  QWidget* rateStatusBar() const { return rateBar_; }
  QWidget* voiceStatusBar() const { return voiceBar_; }
  PlainContentButton* slowerButton() const { return slower_; }
  PlainContentButton* fasterButton() const { return faster_; }
  QSlider* rateSlider() const { return slider_; }
  ToneLabel* wpmLabel() const { return wpm_; }
  PlainContentButton* voiceSlowerButton() const { return voiceSlower_; }
  PlainContentButton* voiceFasterButton() const { return voiceFaster_; }
  ToneLabel* voiceRateLabel() const { return voiceRate_; }
  ToneLabel* voiceStatusLabel() const { return voiceStatus_; }
  QWidget* keyLegend() const { return legend_; }
  // The legend's labels, in order.
  QList<ToneLabel*> legendLabels() const;

 private:
  void refresh();

  QPointer<SpeedReaderSession> session_;
  QPointer<SpeedReaderStore> store_;
  QPointer<VoiceStore> voice_;
  QWidget* rateBar_ = nullptr;
  PlainContentButton* slower_ = nullptr;
  QSlider* slider_ = nullptr;
  PlainContentButton* faster_ = nullptr;
  ToneLabel* wpm_ = nullptr;
  QWidget* voiceBar_ = nullptr;
  PlainContentButton* voiceSlower_ = nullptr;
  ToneLabel* voiceRate_ = nullptr;
  PlainContentButton* voiceFaster_ = nullptr;
  ToneLabel* voiceStatus_ = nullptr;
  QWidget* legend_ = nullptr;
};
