#include "narration/VoiceController.h"

#include "app/state/StatusStore.h"
#include "base/NextTurn.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "platform/language/Characters.h"
#include "quiz/records/QuizQuestionFingerprint.h"

#include <QPointer>

#include <utility>

namespace {

const QString separator = QStringLiteral(" · ");

QString kokoroVoice(const SettingsStore& settings) {
  return VoiceNarrator::normalizedVoiceName(settings.kokoroVoice());
}

QString supertonicVoice(const SettingsStore& settings) {
  return VoiceNarrator::supertonicVoiceKey(settings.supertonicVoice());
}

QString elevenLabsVoice(const SettingsStore& settings) {
  return VoiceNarrator::resolvedElevenLabsVoiceID(settings.elevenLabsVoiceID());
}

// True when the token's request is no longer the one to act for.
bool cancelled(const std::shared_ptr<NarrationCancellation>& cancellation) {
  return cancellation && cancellation->isCancelled();
}

}  // namespace

// Engine and voice.

QString VoiceController::narrationEngine(const SettingsStore& settings) {
  const QString provider = settings.resolvedTTSProvider();
  if (provider != QLatin1String("elevenlabs")) return provider;
  return settings.effectiveElevenLabsKey().trimmed().isEmpty() ? QStringLiteral("kokoro") : provider;
}

QString VoiceController::engineDescription(const SettingsStore& settings) {
  const QString engine = narrationEngine(settings);
  if (engine == QLatin1String("supertonic"))
    return QStringLiteral("Supertonic-3") + separator + supertonicVoice(settings);
  if (engine == QLatin1String("elevenlabs"))
    return QStringLiteral("ElevenLabs") + separator + elevenLabsVoice(settings);
  return QStringLiteral("Kokoro") + separator + kokoroVoice(settings);
}

QString VoiceController::narrationVoiceName(const SettingsStore& settings) {
  const QString engine = narrationEngine(settings);
  if (engine == QLatin1String("supertonic")) return QStringLiteral("int4-ane:8-step:") + supertonicVoice(settings);
  if (engine == QLatin1String("elevenlabs")) {
    return VoiceNarrator::resolvedElevenLabsModelID(settings.elevenLabsModelID()) + QLatin1Char(':') +
           elevenLabsVoice(settings);
  }
  return settings.kokoroEngine() + QLatin1Char(':') + kokoroVoice(settings);
}

QString VoiceController::savedNarrationDescription(const QString& provider, const QString& voiceName) {
  const QString name = provider.trimmed().toLower();
  if (name == QLatin1String("google-tts")) {
    const QString voice = voiceName.trimmed();
    return QStringLiteral("Google TTS") + separator + (voice.isEmpty() ? QStringLiteral("en-US-Studio-Q") : voice);
  }
  if (name == QLatin1String("supertonic")) return QStringLiteral("Supertonic-3") + separator + voiceName;
  if (name == QLatin1String("elevenlabs")) return QStringLiteral("ElevenLabs") + separator + voiceName;
  return QStringLiteral("Kokoro") + separator + voiceName;
}

QString VoiceController::stableHash(const QString& text) { return stableQuizHash(text); }

std::optional<VoiceController::SelectionVoiceTarget> VoiceController::makeSelectionTarget(
    const QString& text, std::optional<int> page, const VoiceRuntime& runtime) const {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || !runtime.settings) return std::nullopt;
  const QString documentId = runtime.documents ? runtime.documents->currentDocumentId() : QString();
  const QString key = QStringList{QStringLiteral("v2"), documentId, narrationEngine(*runtime.settings),
                                  narrationVoiceName(*runtime.settings), trimmed}
                          .join(QLatin1Char('|'));
  return SelectionVoiceTarget{stableHash(key), trimmed, page, Characters::count(trimmed)};
}

QString VoiceController::selectionHint(std::optional<int> page, qsizetype characterCount, bool savedAudioExists) {
  QString hint = QStringLiteral("Selected text · %1 chars").arg(characterCount);
  if (page) hint += QStringLiteral(" · p.%1").arg(*page);
  hint += QStringLiteral(". ");
  hint += savedAudioExists ? QStringLiteral("Saved audio exists. Press G to retrieve it.")
                           : QStringLiteral("Press G to generate selected text.");
  return hint;
}

void VoiceController::applyNarrationDefaults(const VoiceRuntime& runtime) {
  if (!runtime.settings || !runtime.voiceStore) return;
  const SettingsStore& settings = *runtime.settings;
  VoiceStore& store = *runtime.voiceStore;
  const bool karaoke = settings.narrationKaraokeDefault();
  store.setDisplayMode(karaoke ? ReadingDisplayMode::karaoke : ReadingDisplayMode::orp);
  store.setKaraokeAutoFollowEnabled(karaoke && settings.narrationAutoFollowDefault());
  const bool continuous = settings.narrationContinuousDefault();
  store.setContinuousEnabled(continuous);
  store.setContinuousStatus(continuous ? QStringLiteral("On") : QStringLiteral("Off"));
  if (runtime.voice) {
    const QString engine = narrationEngine(settings);
    runtime.voice->setContinuousMode(continuous, engine == QLatin1String("kokoro"),
                                     engine == QLatin1String("supertonic"));
  }
}

// Generation requests.

std::pair<QString, QString> VoiceController::engineAndKey(const VoiceRuntime& runtime) {
  const QString engine = narrationEngine(*runtime.settings);
  const bool needsKey = engine == QLatin1String("elevenlabs") && runtime.resolvedElevenLabsAPIKey;
  return {engine, needsKey ? runtime.resolvedElevenLabsAPIKey() : QString()};
}

VoiceNarrator::NarrationRequest VoiceController::narrationRequest(const SettingsStore& settings, const QString& engine,
                                                                  const QString& elevenLabsKey, float rate) {
  VoiceNarrator::NarrationRequest request;
  request.provider = engine;
  request.elevenLabsAPIKey = engine == QLatin1String("elevenlabs") ? elevenLabsKey : QString();
  request.elevenLabsVoiceID = elevenLabsVoice(settings);
  request.elevenLabsModelID = VoiceNarrator::resolvedElevenLabsModelID(settings.elevenLabsModelID());
  request.kokoroVoice = kokoroVoice(settings);
  request.supertonicVoice = supertonicVoice(settings);
  // The engine that serves Kokoro here, whatever an old settings file says.
  request.kokoroEngine = SettingsStore::kokoroEngineIdentifier;
  request.rate = rate;
  return request;
}

void VoiceController::announceStart(const VoiceRuntime& runtime, const QString& title, const QString& pageHint,
                                    const QString& statusText, const QString& toastText) {
  VoiceStore& store = *runtime.voiceStore;
  store.setVisible(true);
  store.setLoading(true);
  store.setGenerating(false);
  store.setGenerationStatus(QString());
  store.setPlaying(false);
  store.playbackProgress().setCurrentTime(0);
  store.playbackProgress().setDuration(0);
  store.setTitle(title);
  store.setEngineDescription(engineDescription(*runtime.settings));
  store.setPageHint(pageHint);
  store.setError(QString());

  runtime.pushAgentStatus(statusText, std::nullopt);
  if (runtime.status) runtime.status->showHotkeyToast(toastText, QStringLiteral("waveform.badge.plus"), toastDuration);
  runtime.prepareAudioOutput();
}

void VoiceController::startPageGeneration(DocumentDriverPtr driver, int startPage, int endPage, const QString& label,
                                          const VoiceRuntime& runtime) {
  if (!runtime.settings || !runtime.voiceStore || !runtime.voice) return;
  // A saved narration row can hold its pages the wrong way round; its pages are still read in order.
  if (startPage > endPage) std::swap(startPage, endPage);
  const auto [engine, key] = engineAndKey(runtime);

  announceStart(runtime, QStringLiteral("Voice · ") + label, QString(),
                QStringLiteral("Generating voice audio for ") + label + QStringLiteral("…"),
                QStringLiteral("Generating audio · ") + label);

  auto cancellation = std::make_shared<NarrationCancellation>();
  QCoro::Task<> task =
      generatePageAudio(std::move(driver), startPage, endPage, label, runtime, engine, key, cancellation);
  runtime.voice->registerTask({std::move(task), cancellation},
                              QStringLiteral("pages:%1-%2:%3").arg(startPage).arg(endPage).arg(engine));
}

QCoro::Task<> VoiceController::generatePageAudio(DocumentDriverPtr driver, int startPage, int endPage, QString label,
                                                 VoiceRuntime runtime, QString engine, QString elevenLabsKey,
                                                 std::shared_ptr<NarrationCancellation> cancellation) {
  QPointer self(this);
  // The body starts once the request is registered: a duplicate is cancelled by then.
  const NextTurn registered;
  co_await registered;
  if (!self || cancelled(cancellation) || !runtime.voice || !runtime.voiceStore || !runtime.settings) co_return;

  VoiceNarrator::NarrationRequest request =
      narrationRequest(*runtime.settings, engine, elevenLabsKey, runtime.voiceStore->rate());
  request.title = QStringLiteral("Voice · ") + label;
  request.pageStart = startPage;
  request.pageEnd = endPage;

  VoiceNarrator& narrator = *runtime.voice;
  narrator.publishStopped();
  VoicePlaybackSnapshot& snapshot = narrator.mutableSnapshot();
  snapshot = VoicePlaybackSnapshot{};
  snapshot.visible = true;
  snapshot.loading = true;
  snapshot.generationStatus = QStringLiteral("Reading pages...");
  snapshot.rate = VoiceNarrator::snappedRate(request.rate);
  snapshot.title = request.title;
  snapshot.pageStart = startPage;
  snapshot.pageEnd = endPage;
  narrator.publishSnapshot();

  auto reading = VoiceNarrator::pageTexts(driver, startPage - 1, endPage - 1, cancellation);
  const QList<VoiceNarrator::PageText> pages = co_await reading;
  // A newer request may own the player by now: leave it alone.
  if (!self || cancelled(cancellation) || !runtime.voice || !runtime.voiceStore) co_return;

  QStringList texts;
  for (const VoiceNarrator::PageText& page : pages) texts.append(page.text);
  request.text = texts.join(QLatin1Char('\n')).trimmed();
  request.pageTexts = pages;
  if (request.text.isEmpty()) {
    // Nothing to read: the player goes away without a message.
    runtime.voice->mutableSnapshot() = VoicePlaybackSnapshot{};
    runtime.voice->publishSnapshot();
  } else {
    auto narrating = runtime.voice->generateNarration(request, cancellation);
    co_await narrating;
    if (!self || cancelled(cancellation) || !runtime.voice || !runtime.voiceStore) co_return;
    self->keepNarratedPages(startPage, endPage, runtime);
  }
  self->announceAudioReady(label, runtime, cancellation);
}

void VoiceController::startSelectionGeneration(const SelectionVoiceTarget& target, const VoiceRuntime& runtime) {
  if (!runtime.settings || !runtime.voiceStore || !runtime.voice) return;
  const auto [engine, key] = engineAndKey(runtime);

  announceStart(runtime, QStringLiteral("Voice · Selection"), selectionHint(target.page, target.characterCount, false),
                QStringLiteral("Generating voice audio for selection…"), QStringLiteral("Generating selection audio"));

  auto cancellation = std::make_shared<NarrationCancellation>();
  QCoro::Task<> task = generateSelectionAudio(target, runtime, engine, key, cancellation);
  runtime.voice->registerTask({std::move(task), cancellation},
                              QStringLiteral("selection:%1:%2").arg(target.id, engine));
  if (runtime.status) runtime.status->setCurrent(QStringLiteral("Voice selection started"));
}

QCoro::Task<> VoiceController::generateSelectionAudio(SelectionVoiceTarget target, VoiceRuntime runtime, QString engine,
                                                      QString elevenLabsKey,
                                                      std::shared_ptr<NarrationCancellation> cancellation) {
  QPointer self(this);
  const NextTurn registered;
  co_await registered;
  if (!self || cancelled(cancellation) || !runtime.voice || !runtime.voiceStore || !runtime.settings) co_return;

  VoiceNarrator::NarrationRequest request =
      narrationRequest(*runtime.settings, engine, elevenLabsKey, runtime.voiceStore->rate());
  request.text = target.text;
  request.title = QStringLiteral("Voice · Selection");
  request.pageStart = target.page;
  request.pageEnd = target.page;
  request.selectionID = target.id;
  request.pageTexts = {{target.page.value_or(1), target.text}};

  auto narrating = runtime.voice->generateNarration(request, cancellation);
  co_await narrating;
  if (!self || cancelled(cancellation) || !runtime.voice || !runtime.voiceStore) co_return;
  self->announceAudioReady(QStringLiteral("Selection"), runtime, cancellation);
}

void VoiceController::announceAudioReady(const QString& label, const VoiceRuntime& runtime,
                                         const std::shared_ptr<NarrationCancellation>& cancellation) {
  if (cancelled(cancellation) || !runtime.voiceStore || !runtime.status) return;
  if (!runtime.voiceStore->error().isEmpty()) {
    runtime.status->setCurrentWithToast(runtime.voiceStore->error());
    return;
  }
  if (!runtime.voice || runtime.voice->chunkDurations().empty()) return;
  runtime.status->showHotkeyToast(QStringLiteral("Audio ready · ") + label, QStringLiteral("checkmark.circle.fill"),
                                  toastDuration);
}
