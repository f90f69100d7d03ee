/*
 * Runs the Kokoro voice test and draws the settings card around it. The test object holds the
 * phrase, a status text and a testing flag; start() raises the flag and launches a coroutine that
 * has the narrator speak the phrase, then records how it went. The card writes to the store and
 * the test object through its controls, and both answer with a changed signal that leads to
 * follow(), the one place where the card's state is brought up to date. Whether model and voice
 * files are present is asked afresh each time, not remembered.
 */
#include "settings_ui/views/SettingsKokoroCard.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "base/LogLine.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoicePlayback.h"
#include "narration/VoiceStore.h"
#include "narration/synthesis/KokoroSynthesizer.h"
#include "persistence/SettingsStore.h"
#include "platform/speech/LocalVoices.h"
#include "settings_ui/views/SettingsProviderControls.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Both of its colours are the accent.
const DynamicColor& kokoroAccent() {
  static const DynamicColor accent{Palette::accent(), Palette::accent()};
  return accent;
}

ToneLabel* kokoroFieldLabel(const QString& text, QWidget* parent) {
  return makeToneLabel(text, FontToken::ui11Semibold(), Palette::ink(), "fieldLabel", parent);
}
}  // namespace

const QString SettingsKokoroTest::defaultPhrase = QStringLiteral("Tarnwick Kokoro text to speech is working.");

SettingsKokoroTest::SettingsKokoroTest(VoiceNarrator& narrator, const VoiceStore& voiceStore,
                                       const SettingsStore& settings, QObject* parent)
    : Store(parent), narrator_(&narrator), voiceStore_(&voiceStore), settings_(&settings) {}

void SettingsKokoroTest::start() {
  // The same two conditions make run() leave early without lowering the testing flag, so they have
  // to be checked before it is raised here.
  if (!narrator_ || !settings_) return;
  assign(testing_, true);
  assign(status_, QStringLiteral("Preparing..."));
  writeLogLine(QStringLiteral("[Speech:Kokoro] testKokoro button tapped, voice=") + settings_->kokoroVoice() +
               QStringLiteral(" engine=") + settings_->kokoroEngine() + QStringLiteral(" modelReady=") +
               (KokoroSynthesizer::isModelInstalled() ? QStringLiteral("true") : QStringLiteral("false")));
  // The task is not awaited: a QCoro coroutine starts at once and goes on by itself, so this call
  // returns when run() first suspends.
  run();
}

// Publishes a "preparing" state to the player, has the narrator speak, and turns the result into a
// status text. Phrase, voice, engine and rate are read before the wait, so edits made during a
// test count only for the next one.
QCoro::Task<> SettingsKokoroTest::run() {
  // The test object or the narrator can be destroyed while the coroutine waits. These guarded
  // pointers live in the coroutine itself and turn null when that happens.
  const QPointer<SettingsKokoroTest> self(this);
  const QPointer<VoiceNarrator> narrator = narrator_;
  if (!narrator || !settings_) co_return;
  const QString phrase = phrase_;
  const QString voice = settings_->kokoroVoice();
  const QString engine = settings_->kokoroEngine();
  // Without a voice store the test is spoken at normal speed.
  const float rate = voiceStore_ ? voiceStore_->rate() : 1.0f;
  writeLogLine(QStringLiteral("[Speech:Kokoro] testKokoro entered, voice=") + voice + QStringLiteral(" engine=") +
               engine);

  narrator->publishStopped();
  // Starts from a fresh snapshot and replaces the narrator's whole one, so no title or status of
  // an earlier reading is left in the player.
  VoicePlaybackSnapshot shown;
  shown.visible = true;
  shown.loading = true;
  shown.generating = true;
  shown.generationStatus = QStringLiteral("Preparing Kokoro...");
  shown.rate = VoiceNarrator::snappedRate(rate);
  shown.title = QStringLiteral("Kokoro Test");
  shown.engineDescription = QStringLiteral("Kokoro · ") + VoiceNarrator::normalizedVoiceName(voice);
  narrator->mutableSnapshot() = shown;
  narrator->publishSnapshot();

  const QString trimmed = phrase.trimmed();
  // A phrase of nothing but spaces is empty once trimmed, and the default phrase is spoken in its
  // place.
  auto speaking = narrator->synthesizeLocally(trimmed.isEmpty() ? defaultPhrase : trimmed,
                                              VoiceNarrator::normalizedVoiceName(voice), engine,
                                              QStringLiteral("kokoro"), {}, false);
  const Result<void> spoken = co_await speaking;
  // Must come before any member is touched, since this object may be gone by now.
  if (!self) co_return;
  if (spoken) {
    assign(status_, QStringLiteral("Playing test audio."));
  } else {
    // The card recognises a failure by the word "Failed" at the start of this text, so a change of
    // wording has to be made in follow() as well.
    assign(status_, QStringLiteral("Failed: ") + spoken.error().message);
    // The player would otherwise go on saying it prepares a test that has ended.
    if (narrator && narrator->snapshot().generating) narrator->finishGeneration();
  }
  // Reached after success and failure alike, so the test button does not stay busy.
  assign(testing_, false);
}

// The flag and status are reset even when the narrator is already gone, so the card still leaves
// its testing state.
void SettingsKokoroTest::stop() {
  if (narrator_) narrator_->stop();
  assign(testing_, false);
  assign(status_, QStringLiteral("Stopped."));
}

// The order of the checks decides the label: a running download comes first, then a missing model,
// then a missing voice. A progress of 0.42 reads "Downloading... 42%"; with the model present but
// the chosen voice absent, the label names that voice.
QString SettingsKokoroCard::downloadLabel(const SettingsStore& settings) {
  if (settings.kokoroInstalling()) {
    return QString::asprintf("Downloading... %.0f%%", settings.kokoroDownloadProgress() * 100);
  }
  if (!KokoroSynthesizer::isModelInstalled()) return QStringLiteral("Download Kokoro Models");
  if (KokoroSynthesizer::isVoiceInstalled(settings.kokoroVoice())) return QStringLiteral("Kokoro Ready ✓");
  return QStringLiteral("Download ") + settings.kokoroVoice() + QStringLiteral(" Voice");
}

SettingsKokoroCard::SettingsKokoroCard(SettingsStore& settings, SettingsKokoroTest& test, QWidget* parent)
    : QWidget(parent), settings_(settings), kokoroTest_(test) {
  setObjectName(QStringLiteral("kokoroCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  // The voice and the model's badge.
  auto* voiceRow = new QHBoxLayout();
  voiceRow->setSpacing(12);
  auto* voiceColumn = new QVBoxLayout();
  voiceColumn->setSpacing(6);
  voiceColumn->addWidget(kokoroFieldLabel(QStringLiteral("Voice"), this));
  voices_ = new SettingsPicker(
      bindSetting<QString>(settings_, &SettingsStore::kokoroVoice, &SettingsStore::setKokoroVoice),
      [] {
        QList<SettingsPickerRow> rows;
        for (const QString& voice : KokoroSynthesizer::voices()) {
          const bool here = KokoroSynthesizer::isVoiceInstalled(voice);
          // The first text is what the row shows, the second the value that is stored, so the
          // "(download)" mark never gets into the setting.
          rows.append({here ? voice : voice + QStringLiteral(" (download)"), voice});
        }
        return rows;
      },
      this);
  voices_->setObjectName(QStringLiteral("voicePicker"));
  voices_->setFont(FontToken::ui12());
  voiceColumn->addWidget(voices_);
  voiceRow->addLayout(voiceColumn);
  voiceRow->addStretch(1);
  badge_ = new ElidedLabel(QString(), Qt::ElideRight, this);
  badge_->setObjectName(QStringLiteral("modelBadge"));
  badge_->setFont(FontToken::ui10Semibold());
  // Level with the "Voice" label, as the Supertonic card's badge is with its own.
  voiceRow->addWidget(badge_, 0, Qt::AlignTop);
  column->addLayout(voiceRow);

  engine_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "engineLine", this, true);
  column->addWidget(engine_);

  // The download.
  auto* downloadRow = new QHBoxLayout();
  downloadRow->setContentsMargins(0, 2, 0, 0);
  downloadRow->setSpacing(10);
  download_ = new SettingsBusyButton(FontToken::ui11Semibold(), this);
  download_->setObjectName(QStringLiteral("downloadButton"));
  download_->setOutlined(kokoroAccent());
  const QPointer<SettingsStore> store(&settings_);
  // The connection ends with the button or the card, not with the store, so the lambda checks that
  // the store still exists.
  connect(download_, &QAbstractButton::clicked, this, [store] {
    if (store) store->installKokoro();
  });
  downloadRow->addWidget(download_);
  downloadStatus_ = new SettingsStatusLine(2, this);
  downloadStatus_->setObjectName(QStringLiteral("downloadStatus"));
  downloadRow->addWidget(downloadStatus_, 1);
  downloadRow->addStretch(0);
  column->addLayout(downloadRow);

  auto* divider = new QVBoxLayout();
  divider->setContentsMargins(0, 2, 0, 2);
  divider->addWidget(new DividerLine(Qt::Horizontal, 1, this));
  column->addLayout(divider);

  // The test.
  column->addWidget(kokoroFieldLabel(QStringLiteral("Test Phrase"), this));
  phrase_ = new QLineEdit(kokoroTest_.phrase(), this);
  phrase_->setObjectName(QStringLiteral("testPhrase"));
  phrase_->setFont(FontToken::ui12());
  phrase_->setPlaceholderText(QStringLiteral("Test phrase"));
  // textEdited fires for typing only, not for setText, so follow() can write to the field without
  // sending the phrase back to the test.
  connect(phrase_, &QLineEdit::textEdited, &kokoroTest_, &SettingsKokoroTest::setPhrase);
  column->addWidget(phrase_);
  auto* testRow = new QHBoxLayout();
  testRow->setSpacing(10);
  test_ = new SettingsBusyButton(FontToken::ui11Semibold(), this);
  test_->setObjectName(QStringLiteral("testButton"));
  connect(test_, &QAbstractButton::clicked, &kokoroTest_, &SettingsKokoroTest::start);
  testRow->addWidget(test_);
  stop_ = new TarnwickPlainButton(QStringLiteral("Stop Test"), this);
  stop_->setObjectName(QStringLiteral("stopTest"));
  stop_->setFont(FontToken::ui11());
  stop_->setForeground(Palette::mutedInk());
  stop_->setFocusPolicy(Qt::TabFocus);
  connect(stop_, &QAbstractButton::clicked, &kokoroTest_, &SettingsKokoroTest::stop);
  testRow->addWidget(stop_);
  testStatus_ = new SettingsStatusLine(2, this);
  testStatus_->setObjectName(QStringLiteral("testStatus"));
  testRow->addWidget(testStatus_, 1);
  testRow->addStretch(0);
  column->addLayout(testRow);

  connect(&settings_, &SettingsStore::changed, this, &SettingsKokoroCard::follow);
  connect(&kokoroTest_, &SettingsKokoroTest::changed, this, &SettingsKokoroCard::follow);
  // Comes last because follow() uses nearly every control created above.
  follow();
}

// Files may have come or gone while the card was hidden without either object reporting a change,
// so their state is read again on each showing.
void SettingsKokoroCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  follow();
}

QString SettingsKokoroCard::engineLineText(const QString& voice, bool modelReady) {
  const QString kokoro = VoiceNarrator::normalizedVoiceName(voice);
  // A voice with no local counterpart is given as "slt".
  const QString local = LocalVoices::fliteVoice(kokoro).value_or(QStringLiteral("slt"));
  // No neural voice runs on this computer: the model service's local voice speaks for Kokoro's,
  // whether or not its voice files were fetched, and the line says which one.
  return modelReady ? QStringLiteral(
                          "Kokoro's voice files are here; %1 is spoken by the local voice \u201C%2\u201D "
                          "in Tarnwick's model service.")
                          .arg(kokoro, local)
                    : QStringLiteral(
                          "Kokoro's neural model is not on this computer: %1 is spoken by the local voice "
                          "\u201C%2\u201D that stands in for it, and the test below plays it.")
                          .arg(kokoro, local);
}

// Brings the whole card in line with the store, the test object and the installed files. It runs
// on every change of either object, so it has to stay cheap and must not change a setting itself,
// which would call it again.
void SettingsKokoroCard::follow() {
  const bool modelReady = KokoroSynthesizer::isModelInstalled();
  // Narration works either way; without the files a stand-in speaks, which is no fault.
  badge_->setText(modelReady ? QStringLiteral("Model ready") : QStringLiteral("Local stand-in voice"));
  badge_->setColor(Palette::mutedInk());
  engine_->setText(engineLineText(settings_.kokoroVoice(), modelReady));

  const bool installing = settings_.kokoroInstalling();
  download_->present(downloadLabel(settings_), kokoroAccent(), installing, !installing);
  downloadStatus_->present(settings_.kokoroInstallStatus(), false);

  // setText moves the cursor to the end and clears the undo history. While the user types, the
  // test already holds the same phrase, so the field is left alone.
  if (phrase_->text() != kokoroTest_.phrase()) phrase_->setText(kokoroTest_.phrase());
  const bool testing = kokoroTest_.testing();
  // The test plays what narration plays, the stand-in included.
  test_->setOutlined(kokoroAccent());
  test_->present(testing ? QStringLiteral("Testing Kokoro...") : QStringLiteral("Test Kokoro Voice"), kokoroAccent(),
                 testing, !testing);
  const QString& status = kokoroTest_.status();
  // The second argument marks an error, told by the prefix that run() writes; "Stopped." and
  // "Playing test audio." do not count as one.
  testStatus_->present(status, status.startsWith(QLatin1String("Failed")));
  // The voice rows' marks follow the files too.
  voices_->refresh();
}
