#include "narration/VoiceNarrator.h"

#include "base/LogLine.h"
#include "narration/speech/NarrationTextChunker.h"
#include "narration/synthesis/KokoroSynthesizer.h"
#include "platform/language/Characters.h"

#include <QDir>

#include <cstdio>
#include <numeric>

namespace {

qsizetype characterSum(const QList<VoiceNarrator::ChunkDescriptorWithRange>& chunks) {
  return std::accumulate(chunks.begin(), chunks.end(), qsizetype(0),
                         [](qsizetype sum, const auto& chunk) { return sum + Characters::count(chunk.text); });
}

QString chunkFileName(int index, const char* extension) {
  return QStringLiteral("chunk-%1.%2").arg(index, 3, 10, QLatin1Char('0')).arg(QLatin1String(extension));
}

// Removes the run's work folder however the run ends.
struct WorkFolderCleanup {
  QString path;
  ~WorkFolderCleanup() { VoiceNarrator::removeFile(path); }
};

}  // namespace

void VoiceNarrator::setLocalSpeechService(std::unique_ptr<LocalSpeechService> service) { speech_ = std::move(service); }

LocalSpeechService& VoiceNarrator::speech() {
  if (!speech_) speech_ = LocalSpeechService::modelService();
  return *speech_;
}

HttpClient& VoiceNarrator::http() {
  if (!http_) http_ = std::make_unique<HttpClient>(clock_, this);
  return *http_;
}

const QStringList& VoiceNarrator::supertonicVoiceNames() {
  static const QStringList names{"F1", "F2", "F3", "F4", "F5", "M1", "M2", "M3", "M4", "M5"};
  return names;
}

QString VoiceNarrator::kokoroVoiceKey(const QString& voice) {
  return KokoroSynthesizer::isKnownVoice(voice) ? voice : KokoroSynthesizer::defaultVoice;
}

QString VoiceNarrator::supertonicVoiceKey(const QString& voice) {
  const QString key = voice.trimmed().toUpper();
  return supertonicVoiceNames().contains(key) ? key : QStringLiteral("M1");
}

QString VoiceNarrator::supertonicChunkText(const QString& text, bool nextChunkOnSamePage) {
  const QString trimmed = text.trimmed();
  if (!nextChunkOnSamePage || trimmed.isEmpty() || Characters::count(trimmed) > supertonicChunkLength - 1) {
    return trimmed;
  }
  // The last character is punctuation only when every code point of it is.
  const QString last =
      trimmed.right(trimmed.size() - Characters::leading(trimmed, Characters::count(trimmed) - 1).size());
  bool punctuation = true;
  for (const char32_t codePoint : last.toUcs4()) {
    punctuation = punctuation && QChar::isPunct(codePoint);
  }
  return punctuation ? trimmed : trimmed + QLatin1Char(',');
}

bool VoiceNarrator::isPronunciationError(const LocalSpeechFailure& failure) {
  for (const QString& text : {failure.description.toLower(), failure.message.toLower()}) {
    if (text.contains(QLatin1String("g2p")) || text.contains(QLatin1String("grapheme-to-phoneme"))) return true;
  }
  return false;
}

bool VoiceNarrator::isInferenceError(const LocalSpeechFailure& failure) {
  const QString text = (failure.description + QLatin1Char(' ') + failure.message).toLower();
  for (const char* marker : {"stage 'vocoder'", "asynchronous prediction", "ml program", "aneprogramprocessrequest",
                             "program inference error"}) {
    if (text.contains(QLatin1String(marker))) return true;
  }
  return false;
}

bool VoiceNarrator::isTooManyTokensError(const LocalSpeechFailure& failure) {
  return failure.description.toLower().contains(QLatin1String("toomanytokens")) ||
         failure.message.toLower().contains(QLatin1String("too many tokens"));
}

std::optional<int> VoiceNarrator::pageBeingPlayed() const {
  if (playerIndex_ >= 0 && playerIndex_ < syncChunkPages_.size() && syncChunkPages_[playerIndex_]) {
    return syncChunkPages_[playerIndex_];
  }
  return snapshot_.pageStart;
}

QCoro::Task<bool> VoiceNarrator::waitForLookAhead(int page, std::shared_ptr<NarrationCancellation> cancellation) {
  QPointer self(this);
  while (true) {
    if (!self->continuousMode_) co_return true;
    const std::optional<int> playing = self->pageBeingPlayed();
    // A player that ran out of audio never reaches a page further on (blank pages between make
    // no audio): waiting for it would stall the narration for good.
    if (!playing || *playing + 2 >= page || self->waitingForContinuousBuffer_) co_return true;
    if (cancellation->isCancelled()) co_return false;
    auto pause = cancellation->sleep(self->clock(), generationPollInterval);
    co_await pause;
    if (!self || cancellation->isCancelled()) co_return false;
  }
}

void VoiceNarrator::prepareSyncTotals(const QList<ChunkDescriptorWithRange>& chunks, bool appending) {
  if (!appending) {
    syncPageTotalChars_ = pageCharacterTotals(chunks);
    syncTotalChars_ = characterSum(chunks);
    return;
  }
  // Audio loaded without sync data keeps the lists aligned with the chunks.
  const auto loaded = qsizetype(chunkDurations_.size());
  while (syncChunkChars_.size() < loaded) syncChunkChars_.append(0);
  while (syncChunkPages_.size() < loaded) syncChunkPages_.append(std::nullopt);
  while (syncChunkRawRanges_.size() < loaded) syncChunkRawRanges_.append(std::nullopt);
  while (syncChunkRawTexts_.size() < loaded) syncChunkRawTexts_.append(std::nullopt);
  const QMap<int, qsizetype> totals = pageCharacterTotals(chunks);
  for (auto it = totals.begin(); it != totals.end(); ++it) syncPageTotalChars_[it.key()] += it.value();
  syncTotalChars_ += characterSum(chunks);
}

void VoiceNarrator::withdrawSyncTotals(const QList<ChunkDescriptorWithRange>& chunks) {
  const QMap<int, qsizetype> totals = pageCharacterTotals(chunks);
  for (auto it = totals.begin(); it != totals.end(); ++it) {
    const auto found = syncPageTotalChars_.find(it.key());
    if (found == syncPageTotalChars_.end()) continue;
    *found -= it.value();
    if (*found <= 0) syncPageTotalChars_.erase(found);
  }
  syncTotalChars_ = std::max<qsizetype>(0, syncTotalChars_ - characterSum(chunks));
}

void VoiceNarrator::recordChunk(const ChunkDescriptorWithRange& chunk, const QString& spokenText) {
  syncChunkChars_.append(int(Characters::count(spokenText)));
  syncChunkPages_.append(chunk.page);
  syncChunkRawRanges_.append(chunk.rawRange);
  syncChunkRawTexts_.append(chunk.rawText);
  if (chunk.page && (!snapshot_.pageEnd || *snapshot_.pageEnd < *chunk.page)) snapshot_.pageEnd = chunk.page;
}

// The local run.

QCoro::Task<Result<void>> VoiceNarrator::synthesizeLocally(QString text, QString voice, QString kokoroEngine,
                                                           QString localEngine, QList<PageText> pageTexts,
                                                           bool appending,
                                                           std::shared_ptr<NarrationCancellation> cancellation) {
  const bool supertonic = localEngine == QLatin1String("supertonic");
  const QString engineLabel = supertonic ? QStringLiteral("Supertonic-3") : QStringLiteral("Kokoro");
  const QString tag = QStringLiteral("[Speech:") + engineLabel + QStringLiteral("] ");

  writeLogLine(tag + QStringLiteral("local synthesis entered, engine=") + kokoroEngine);
  // English goes to the English voices; text plainly in another language keeps its letters for
  // that language's voice. The pages, when given, are what is spoken.
  QStringList spokenTexts;
  for (const PageText& page : pageTexts) spokenTexts.append(page.text);
  const QString language = speechLanguage(pageTexts.isEmpty() ? text : spokenTexts.join(QLatin1Char('\n')));
  const QString normalized = normalizeForSpeech(text, language);
  writeLogLine(tag + QStringLiteral("sanitized text: '") + Characters::leading(normalized, 80) + QStringLiteral("' ") +
               (normalized.isEmpty() ? QStringLiteral("⚠️ EMPTY after sanitize") : QString()));
  if (normalized.isEmpty()) {
    co_return ::fail(kokoroErrorDomain, 22, QStringLiteral("No Kokoro-compatible text to synthesize"));
  }

  QList<ChunkDescriptorWithRange> chunks = chunkDescriptors(
      normalized, pageTexts, supertonic ? supertonicChunkLength : kokoroChunkLength, !supertonic, language);
  auto running = synthesizeChunks(std::move(chunks), voice, localEngine, appending, cancellation, language);
  Result<void> ran = co_await running;
  co_return ran;
}

QList<VoiceNarrator::ChunkDescriptorWithRange> VoiceNarrator::withShortFirstChunk(
    QList<ChunkDescriptorWithRange> chunks, const QString& language) {
  if (chunks.isEmpty() || Characters::count(chunks.first().text) <= firstChunkLength) return chunks;
  const ChunkDescriptorWithRange first = chunks.first();
  const bool inPage = first.rawRange && first.rawText;
  const QString source = inPage ? *first.rawText : first.text;
  const QList<NarrationTextChunker::LocatedChunk> pieces =
      NarrationTextChunker::locatedChunks(source, firstChunkLength);
  if (pieces.size() < 2) return chunks;
  const auto piece = [&](TextRange range) -> std::optional<ChunkDescriptorWithRange> {
    const QString raw = range.in(source).toString();
    const QString spoken = inPage ? normalizeForSpeech(raw, language) : raw;
    if (std::none_of(spoken.begin(), spoken.end(), [](QChar c) { return c.isLetterOrNumber(); })) return std::nullopt;
    if (!inPage) {
      return ChunkDescriptorWithRange{first.page, spoken, std::nullopt,
                                      first.rawText ? std::optional(raw) : std::nullopt};
    }
    return ChunkDescriptorWithRange{first.page, spoken, TextRange{first.rawRange->start + range.start, range.length},
                                    raw};
  };
  const TextRange leadRange = pieces.first().range;
  const qsizetype restStart = pieces[1].range.start;
  const auto lead = piece(leadRange);
  const auto rest = piece(TextRange{restStart, pieces.last().range.end() - restStart});
  // A piece with nothing to say would leave the other one alone: the chunk stays as it was.
  if (!lead || !rest) return chunks;
  chunks.removeFirst();
  chunks.prepend(*rest);
  chunks.prepend(*lead);
  return chunks;
}

QList<VoiceNarrator::ChunkDescriptorWithRange> VoiceNarrator::kokoroChunksResuming(
    const QList<ChunkDescriptorWithRange>& remaining) {
  QList<ChunkDescriptorWithRange> chunks;
  QStringList withoutPage;
  const auto flushWithoutPage = [&] {
    if (withoutPage.isEmpty()) return;
    for (const QString& chunk : speechChunks(normalizeForSpeech(withoutPage.join(QLatin1Char(' '))))) {
      chunks.append({std::nullopt, chunk, std::nullopt, chunk});
    }
    withoutPage.clear();
  };
  for (const ChunkDescriptorWithRange& cloud : remaining) {
    if (!cloud.page) {
      withoutPage.append(cloud.text);
      continue;
    }
    flushWithoutPage();
    // Cut again at the local limit; the pieces keep their place in the page's text.
    const QString raw = cloud.rawText.value_or(cloud.text);
    for (const NarrationTextChunker::LocatedChunk& piece :
         NarrationTextChunker::locatedChunks(raw, kokoroChunkLength)) {
      const QString speech = normalizeForSpeech(piece.text);
      if (speech.isEmpty()) continue;
      std::optional<TextRange> range;
      if (cloud.rawRange) range = TextRange{cloud.rawRange->start + piece.range.start, piece.range.length};
      chunks.append({cloud.page, speech, range, piece.text});
    }
  }
  flushWithoutPage();
  return chunks;
}

QCoro::Task<Result<void>> VoiceNarrator::synthesizeChunks(QList<ChunkDescriptorWithRange> chunks, QString voice,
                                                          QString localEngine, bool appending,
                                                          std::shared_ptr<NarrationCancellation> cancellation,
                                                          QString language) {
  QPointer self(this);
  if (!cancellation) cancellation = std::make_shared<NarrationCancellation>();
  const bool supertonic = localEngine == QLatin1String("supertonic");
  const QString engineLabel = supertonic ? QStringLiteral("Supertonic-3") : QStringLiteral("Kokoro");
  const QString tag = QStringLiteral("[Speech:") + engineLabel + QStringLiteral("] ");
  const Result<QString> folder = makeWorkFolder();
  if (!folder) co_return std::unexpected(folder.error());
  const WorkFolderCleanup cleanup{*folder};
  if (!QDir().mkpath(*folder)) co_return ::fail(QStringLiteral("Could not create the narration work folder"));

  // Supertonic requests always name their language; Kokoro requests only one other than English.
  const bool english = language.isEmpty() || language == QLatin1String("en");
  const QString speechLanguageTag = english ? QStringLiteral("en") : language;
  const QString kokoroLanguage = english ? QString() : language;
  // Until a first chunk plays, the reader waits for it: it is made short (not for Supertonic, whose
  // chunks are all short).
  if (!supertonic && (!appending || chunkDurations_.empty())) chunks = withShortFirstChunk(std::move(chunks), language);
  const QUuid runID = QUuid::createUuid();
  generationID_ = runID;
  if (!appending) {
    generatedTransport_->reset();
    chunkDurations_.clear();
    playerIndex_ = 0;
    syncChunkChars_.clear();
    syncChunkPages_.clear();
    syncChunkRawRanges_.clear();
    syncChunkRawTexts_.clear();
    snapshot_.duration = 0;
  }
  prepareSyncTotals(chunks, appending);
  snapshot_.engineDescription = engineLabel + QStringLiteral(" · ") + voice;
  snapshot_.error.reset();
  snapshot_.generating = true;
  snapshot_.generationStatus = QStringLiteral("Generating chunk 1 of %1...").arg(chunks.size());
  snapshot_.generationProgress = 0.0;
  publishSnapshot();
  writeLogLine(tag + QStringLiteral("starting synthesis loop, %1 chunk(s), genID=%2")
                         .arg(chunks.size())
                         .arg(runID.toString(QUuid::WithoutBraces).toUpper()));

  QSet<QString> retriedChunkKeys;
  int i = 0;
  while (i < chunks.size()) {
    const int count = int(chunks.size());
    const ChunkDescriptorWithRange chunk = chunks[i];
    if (chunk.page) {
      if (self->stopsBefore(*chunk.page)) break;
      auto waiting = self->waitForLookAhead(*chunk.page, cancellation);
      const bool waited = co_await waiting;
      if (!self || !waited) co_return std::unexpected(NarrationCancellation::error());
      if (self->stopsBefore(*chunk.page)) break;
    }
    const QString spoken = chunk.text.trimmed();
    if (spoken.isEmpty()) {
      ++i;
      continue;
    }
    writeLogLine(tag + QStringLiteral("loop iteration idx=%1, chunk='%2'").arg(i).arg(Characters::leading(spoken, 40)));

    VoicePlaybackSnapshot& shown = self->snapshot_;
    shown.generating = true;
    if (i == 0 && self->chunkDurations_.empty()) {
      shown.generationStatus = QStringLiteral("Preparing first audio…");
    } else if (chunk.page) {
      const auto samePage =
          std::count_if(chunks.begin(), chunks.begin() + i,
                        [&](const ChunkDescriptorWithRange& other) { return other.page == chunk.page; });
      shown.generationStatus = QStringLiteral("Generating p.%1, chunk %2...").arg(*chunk.page).arg(samePage + 1);
    } else {
      shown.generationStatus = QStringLiteral("Generating chunk %1 of %2...").arg(i + 1).arg(count);
    }
    shown.generationProgress = double(i) / double(std::max(count, 1));
    self->publishSnapshot();

    const QString file = *folder + QLatin1Char('/') + chunkFileName(i, "wav");
    LocalSpeechResult made;
    if (supertonic) {
      const bool nextOnSamePage = i + 1 < count && chunks[i + 1].page == chunk.page;
      const QString sent = supertonicChunkText(spoken, nextOnSamePage);
      if (!QDir().mkpath(*folder)) {
        made = std::unexpected(LocalSpeechFailure{QStringLiteral("folder error"),
                                                  QStringLiteral("Could not create the narration work folder")});
      } else {
        auto synthesizing =
            self->speech().synthesizeSupertonic(sent, supertonicVoiceKey(voice), speechLanguageTag, 8, 1.05f, file);
        made = co_await synthesizing;
      }
    } else {
      writeLogLine(
          QStringLiteral("[Speech:Kokoro] synthesizeKokoroAudioFile called, index=%1 voice=%2").arg(i).arg(voice));
      writeLogLine(QStringLiteral("[KokoroLocal] synthesizeFile idx=%1 voice=%2 text='%3'")
                       .arg(i)
                       .arg(voice, Characters::leading(spoken, 40)));
      const QString used = kokoroVoiceKey(voice);
      if (used != KokoroSynthesizer::defaultVoice && !self->speech().isVoiceInstalled(used)) {
        auto downloading = self->speech().ensureVoiceDownloaded(used);
        made = co_await downloading;
        if (!self) co_return std::unexpected(NarrationCancellation::error());
      }
      if (made && !QDir().mkpath(*folder)) {
        made = std::unexpected(LocalSpeechFailure{QStringLiteral("folder error"),
                                                  QStringLiteral("Could not create the narration work folder")});
      }
      if (made) {
        auto synthesizing = self->speech().synthesizeKokoro(spoken, used, 1.0f, file, kokoroLanguage);
        made = co_await synthesizing;
        if (made) writeLogLine(QStringLiteral("[KokoroLocal] service wrote ") + chunkFileName(i, "wav"));
      }
    }
    if (!self) co_return std::unexpected(NarrationCancellation::error());

    if (!made) {
      auto recovering =
          self->recoverChunk({made.error(), i, spoken, supertonic, runID}, &chunks, &retriedChunkKeys, cancellation);
      const Result<void> recovered = co_await recovering;
      if (!self) co_return std::unexpected(NarrationCancellation::error());
      if (!recovered) co_return std::unexpected(recovered.error());
      continue;
    }
    // A newer run owns the narrator now; this chunk is not used.
    if (self->generationID_ != runID) co_return std::unexpected(NarrationCancellation::error());
    self->recordChunk(chunk, spoken);
    const Result<double> appended = self->appendGeneratedChunk(file);
    if (!appended) co_return std::unexpected(appended.error());
    self->snapshot_.generationProgress = double(i + 1) / double(std::max(int(chunks.size()), 1));
    self->publishSnapshot();
    ++i;
  }

  if (chunkDurations_.empty()) {
    co_return ::fail(errorDomain, 21, engineLabel + QStringLiteral(" returned no playable audio"));
  }
  snapshot_.loading = false;
  snapshot_.generating = false;
  snapshot_.generationStatus.clear();
  snapshot_.generationProgress.reset();
  publishSnapshot();
  co_return Result<void>{};
}

QCoro::Task<Result<void>> VoiceNarrator::recoverChunk(ChunkRecovery recovery, QList<ChunkDescriptorWithRange>* chunks,
                                                      QSet<QString>* retriedChunkKeys,
                                                      std::shared_ptr<NarrationCancellation> cancellation) {
  QPointer self(this);
  // A run a newer one replaced must not touch the narrator's status or totals.
  if (generationID_ != recovery.runID) co_return std::unexpected(NarrationCancellation::error());

  const int index = recovery.index;
  const ChunkDescriptorWithRange failed = (*chunks)[index];
  const QString& text = recovery.text;
  const qsizetype length = Characters::count(text);
  const LocalSpeechFailure& failure = recovery.failure;
  const auto chunkFailure = [&] {
    return ::fail(kokoroErrorDomain, 40,
                  QStringLiteral("chunk %1/%2, %3 chars, text \"%4\": %5")
                      .arg(index + 1)
                      .arg(chunks->size())
                      .arg(length)
                      .arg(text, failure.message));
  };

  const bool pronunciation = isPronunciationError(failure);
  const bool inference = isInferenceError(failure);
  const bool tooManyTokens = isTooManyTokensError(failure);
  qsizetype limit = 0;
  if (recovery.supertonic) {
    if (!tooManyTokens || length <= 40) co_return chunkFailure();
    limit = length > 159 ? length / 2 : 80;
  } else if (pronunciation) {
    const QString key = QString::number(failed.page.value_or(-1)) + QLatin1Char(':') + text;
    if (!retriedChunkKeys->contains(key)) {
      retriedChunkKeys->insert(key);
      snapshot_.generationStatus = QStringLiteral("Retrying Kokoro pronunciation…");
      publishSnapshot();
      auto pause = cancellation->sleep(clock(), generationPollInterval);
      co_await pause;
      if (!self || cancellation->isCancelled()) co_return std::unexpected(NarrationCancellation::error());
      co_return Result<void>{};
    }
    if (length <= 40) co_return chunkFailure();
    limit = length > 71 ? length / 2 : 36;
  } else {
    if ((!inference && !tooManyTokens) || length <= 40) co_return chunkFailure();
    limit = length > 159 ? length / 2 : 80;
  }

  const QList<NarrationTextChunker::LocatedChunk> pieces = NarrationTextChunker::locatedChunks(text, limit);
  if (pieces.size() < 2) co_return chunkFailure();
  QList<ChunkDescriptorWithRange> replacements;
  for (const NarrationTextChunker::LocatedChunk& piece : pieces) {
    std::optional<TextRange> range;
    if (failed.rawRange) range = TextRange{failed.rawRange->start + piece.range.start, piece.range.length};
    replacements.append({failed.page, piece.text, range, piece.text});
  }
  // The totals already count the failed chunk (and, when appending, the audio before this run):
  // they change by the difference between it and its pieces.
  const qsizetype difference = characterSum(replacements) - Characters::count(failed.text);
  syncTotalChars_ += difference;
  if (failed.page) syncPageTotalChars_[*failed.page] += difference;
  chunks->remove(index);
  for (qsizetype k = 0; k < replacements.size(); ++k) chunks->insert(index + k, replacements[k]);

  if (!recovery.supertonic && inference) {
    snapshot_.generationStatus = QStringLiteral("Recovering Kokoro audio inference…");
  } else if (!recovery.supertonic && pronunciation) {
    snapshot_.generationStatus = QStringLiteral("Recovering a difficult pronunciation…");
  } else {
    snapshot_.generationStatus = QStringLiteral("Splitting dense text into %1 chunks...").arg(chunks->size());
  }
  publishSnapshot();
  co_return Result<void>{};
}
