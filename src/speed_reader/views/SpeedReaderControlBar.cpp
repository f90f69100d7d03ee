/*
 * Builds two alternative rate bars and a row of key hints, and keeps the bars in step with the
 * stores. Input goes one way: the step buttons call the session and the slider writes the reader's
 * store. Display goes the other way: a change in either store runs refresh(), which picks the bar
 * to show and copies the values into it. refresh() must not write a rate back, so it silences the
 * slider while setting it.
 */
#include "speed_reader/views/SpeedReaderControlBar.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/ToneLabel.h"
#include "narration/VoiceStore.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/SpeedReaderStore.h"
#include "speed_reader/views/KeyCap.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace {

// The slider counts in tens of words per minute, so that it moves in steps of ten.
constexpr int controlBarSliderUnit = 10;

// The pair holds the accent twice, so the colour is the same whichever half is current.
DynamicColor controlBarAccent() { return DynamicColor{Palette::accent(), Palette::accent()}; }

// The status bar's frame: the well colour in a rounded outline, 36 high, as wide as its content.
class StatusBarFrame : public QWidget {
 public:
  // The frame installs its own horizontal row, and the control bar fetches it with layout() and a
  // static_cast to QHBoxLayout. Another kind of layout here would still compile but make those
  // casts invalid.
  explicit StatusBarFrame(const char* name, QWidget* parent) : QWidget(parent) {
    setObjectName(QLatin1String(name));
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The outline is 1 wide and centred on the path, so the path lies half a pixel inside the
    // widget to keep the whole stroke visible.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(shape, Palette::surface().current());
    painter.setPen(QPen(Palette::hairline().current(), 1));
    painter.drawPath(shape);
  }
};

ToneLabel* barHeading(const QString& text, QWidget* parent) {
  QFont font = FontToken::ui10Semibold();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
  return makeToneLabel(text, font, Palette::mutedInk(), "heading", parent);
}

// "-" or "+", 16 wide.
PlainContentButton* barStepButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setFixedWidth(16);
  auto* label = makeToneLabel(text, FontToken::mono11Semibold(), Palette::ink(), "stepLabel", button);
  label->setAlignment(Qt::AlignCenter);
  button->content()->addWidget(label, 1, Qt::AlignCenter);
  // Only "-" is announced as slower; any other text counts as faster. The words per minute bar and
  // the voice bar share these names.
  button->setAccessibleName(text == u"-" ? QStringLiteral("Slower") : QStringLiteral("Faster"));
  return button;
}

// One item of the key legend: its label, then its key caps.
QWidget* legendItem(const QString& label, const QString& key, QWidget* parent) {
  auto* item = new QWidget(parent);
  item->setObjectName(QStringLiteral("legendItem"));
  auto* row = new QHBoxLayout(item);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  row->addWidget(makeToneLabel(label, FontToken::ui9Semibold(), Palette::mutedInk(), "legendLabel", item));
  auto* keys = new QHBoxLayout;
  keys->setSpacing(4);
  keys->addWidget(new KeyCap(key, FontToken::mono9Semibold(), item));
  row->addLayout(keys);
  return item;
}

}  // namespace

SpeedReaderControlBar::SpeedReaderControlBar(SpeedReaderSession* session, SpeedReaderStore* store, VoiceStore* voice,
                                             QWidget* parent)
    : QWidget(parent), session_(session), store_(store), voice_(voice) {
  setObjectName(QStringLiteral("controlBar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 7, 14, 8);
  column->setSpacing(7);

  rateBar_ = new StatusBarFrame("rateStatusBar", this);
  auto* rateRow = static_cast<QHBoxLayout*>(rateBar_->layout());
  rateRow->addWidget(barHeading(QStringLiteral("WPM"), rateBar_));
  slower_ = barStepButton(QStringLiteral("-"), "slowerButton", rateBar_);
  rateRow->addWidget(slower_);
  slider_ = new QSlider(Qt::Horizontal, rateBar_);
  slider_->setObjectName(QStringLiteral("rateSlider"));
  // The limits are divided as integers, so a limit that is not a multiple of ten would be cut
  // down: 125 would become 12, which stands for 120. The range is set before valueChanged is
  // connected, so a value moved by the new range does not write a rate to the store.
  slider_->setRange(SpeedReaderStore::minimumWpm / controlBarSliderUnit,
                    SpeedReaderStore::maximumWpm / controlBarSliderUnit);
  slider_->setFixedWidth(260);
  slider_->setAccessibleName(QStringLiteral("Words per minute"));
  QPalette tint = slider_->palette();
  tint.setColor(QPalette::Highlight, Palette::accent());
  slider_->setPalette(tint);
  rateRow->addWidget(slider_);
  faster_ = barStepButton(QStringLiteral("+"), "fasterButton", rateBar_);
  rateRow->addWidget(faster_);
  wpm_ = makeToneLabel(QString(), FontToken::mono11Semibold(), controlBarAccent(), "wpmValue", rateBar_);
  // A fixed width keeps the row from shifting as the number of digits changes.
  wpm_->setFixedWidth(38);
  wpm_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rateRow->addWidget(wpm_);

  voiceBar_ = new StatusBarFrame("voiceStatusBar", this);
  auto* voiceRow = static_cast<QHBoxLayout*>(voiceBar_->layout());
  voiceRow->addWidget(barHeading(QStringLiteral("VOICE"), voiceBar_));
  voiceSlower_ = barStepButton(QStringLiteral("-"), "voiceSlowerButton", voiceBar_);
  voiceRow->addWidget(voiceSlower_);
  voiceRate_ = makeToneLabel(QString(), FontToken::mono11Semibold(), controlBarAccent(), "voiceRate", voiceBar_);
  voiceRate_->setFixedWidth(46);
  voiceRate_->setAlignment(Qt::AlignCenter);
  voiceRow->addWidget(voiceRate_);
  voiceFaster_ = barStepButton(QStringLiteral("+"), "voiceFasterButton", voiceBar_);
  voiceRow->addWidget(voiceFaster_);
  voiceStatus_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "voiceStatus", voiceBar_);
  // One line, cut off beyond the room it gets.
  voiceStatus_->setMaximumWidth(320);
  voiceRow->addWidget(voiceStatus_);

  column->addWidget(rateBar_, 0, Qt::AlignHCenter);
  column->addWidget(voiceBar_, 0, Qt::AlignHCenter);

  legend_ = new QWidget(this);
  legend_->setObjectName(QStringLiteral("keyLegend"));
  auto* legendRow = new QHBoxLayout(legend_);
  legendRow->setContentsMargins(0, 0, 0, 0);
  legendRow->setSpacing(12);
  // These hints are plain text and bind nothing. A key changed in the reader's keymap has to be
  // changed here too. The arrows are not ASCII, hence the UTF-8 conversion below.
  const std::pair<const char*, const char*> keys[] = {
      {"Play", "Space"}, {"Faster", "+"}, {"Slower", "-"}, {"Quiz", "Q"},      {"Auto", "A"},      {"Voice", "G"},
      {"Exit", "Esc"},   {"Back", "←"},   {"Ahead", "→"},  {"Prev Page", "["}, {"Next Page", "]"},
  };
  for (const auto& [label, key] : keys) {
    legendRow->addWidget(legendItem(QString::fromUtf8(label), QString::fromUtf8(key), legend_));
  }
  column->addWidget(legend_, 0, Qt::AlignHCenter);

  // The handlers hold weak pointers, so a click after the session is gone does nothing.
  const QPointer<SpeedReaderSession> weak(session);
  connect(slower_, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->adjustRate(-rateStep);
  });
  connect(faster_, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->adjustRate(rateStep);
  });
  connect(voiceSlower_, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->stepNarrationRate(-1);
  });
  connect(voiceFaster_, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->stepNarrationRate(1);
  });
  const QPointer<SpeedReaderStore> reader(store);
  // A slider position of 30 writes 300 words per minute. The store's change signal then brings the
  // new rate back to the label through refresh().
  connect(slider_, &QSlider::valueChanged, this, [reader](int value) {
    if (reader) reader->setWpm(value * controlBarSliderUnit);
  });
  if (store) connect(store, &Store::changed, this, &SpeedReaderControlBar::refresh);
  if (voice) connect(voice, &Store::changed, this, &SpeedReaderControlBar::refresh);
  // The value labels were made empty and the signals tell only of later changes, so the first
  // values are filled in here.
  refresh();
}

QList<ToneLabel*> SpeedReaderControlBar::legendLabels() const {
  return legend_->findChildren<ToneLabel*>(QStringLiteral("legendLabel"));
}

// Works from the stores' present state alone, whichever of them changed. If the reader's store is
// gone, voice mode counts as off and the rate bar shows with its last values.
void SpeedReaderControlBar::refresh() {
  const bool voiceMode = store_ && store_->voiceSyncEnabled();
  rateBar_->setVisible(!voiceMode);
  voiceBar_->setVisible(voiceMode);
  if (store_) {
    const int wpm = store_->wpm();
    wpm_->setText(QString::number(wpm));
    // Shown at the nearest ten; only a move of the slider writes the rate.
    const QSignalBlocker quiet(slider_);
    // At 254 the label reads 254 and the slider stands at 25. Unblocked, that move would emit
    // valueChanged and write 250 back, losing the exact rate.
    slider_->setValue(int(std::lround(double(wpm) / controlBarSliderUnit)));
  }
  if (!voice_) return;
  const VoiceStore& voice = *voice_;
  voiceRate_->setText(VoiceStore::rateLabel(voice.rate()));
  // An error comes before progress, so it stays readable even while loading or generating is still
  // reported.
  if (!voice.error().isEmpty()) {
    voiceStatus_->setColor(controlBarAccent());
    voiceStatus_->setText(voice.error());
  } else if (voice.loading() || voice.generating()) {
    // The colour is set again here because an earlier error leaves the label in the accent.
    voiceStatus_->setColor(Palette::mutedInk());
    voiceStatus_->setText(voice.generationStatus().isEmpty() ? QStringLiteral("Generating audio...")
                                                             : voice.generationStatus());
  } else {
    voiceStatus_->setText(QString());
  }
}
