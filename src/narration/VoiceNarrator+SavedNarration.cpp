#include "narration/VoiceNarrator.h"

#include "base/JsonFields.h"
#include "model_service/PrivateWorkFolders.h"
#include "platform/audio/AudioFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <numeric>

namespace {
const QStringList audioExtensions = {"mp3", "wav", "m4a", "aiff", "aif"};

// An array whose every item is null or of one kind; a missing or null array is absent.
template <typename Item, typename Read>
Result<std::optional<QList<std::optional<Item>>>> optionalItems(const QJsonObject& json, const QString& key,
                                                                const char* kind, Read read) {
  auto array = JsonFields::optionalArray(json, key);
  if (!array) return std::unexpected(array.error());
  if (!*array) return std::nullopt;
  QList<std::optional<Item>> items;
  for (const QJsonValue& value : **array) {
    if (value.isNull()) {
      items.append(std::nullopt);
      continue;
    }
    std::optional<Item> item = read(value);
    if (!item) return JsonFields::wrongType(key, kind);
    items.append(std::move(item));
  }
  return items;
}

std::optional<TextRange> range(const QJsonValue& value) {
  const QJsonArray pair = value.toArray();
  if (!value.isArray() || pair.size() != 2) return std::nullopt;
  const auto location = JsonFields::integer(pair[0]);
  const auto length = JsonFields::integer(pair[1]);
  if (!location || !length || *location < 0 || *length < 0) return std::nullopt;
  return TextRange{*location, *length};
}
}  // namespace

Result<VoiceNarrator::SyncManifest> VoiceNarrator::SyncManifest::fromJson(const QByteArray& json) {
  auto object = JsonFields::object(json);
  if (!object) return std::unexpected(object.error());
  SyncManifest manifest;

  // An optional key of the wrong kind is read as absent: it costs what that key gives, never the
  // whole map.
  if (auto version = JsonFields::optionalNumber(*object, QStringLiteral("synthesisVersion")); version && *version) {
    manifest.synthesisVersion = JsonFields::integer(QJsonValue(**version));
  }
  if (auto engine = JsonFields::optionalString(*object, QStringLiteral("engineDescription")); engine) {
    manifest.engineDescription = *engine;
  }

  auto chars = JsonFields::requiredArray(*object, QStringLiteral("chunkChars"));
  if (!chars) return std::unexpected(chars.error());
  for (const QJsonValue& value : *chars) {
    const auto count = JsonFields::integer(value);
    if (!count) return JsonFields::wrongType(QStringLiteral("chunkChars"), "integers");
    manifest.chunkChars.append(*count);
  }
  auto pages = optionalItems<int>(*object, QStringLiteral("chunkPages"), "integers or null",
                                  [](const QJsonValue& value) { return JsonFields::integer(value); });
  if (!pages) return std::unexpected(pages.error());
  if (!*pages) return ::fail(QStringLiteral("The sync map has no chunkPages"));
  manifest.chunkPages = std::move(**pages);

  if (auto ranges =
          optionalItems<TextRange>(*object, QStringLiteral("chunkRawRanges"), "[location, length] or null", range)) {
    manifest.chunkRawRanges = std::move(*ranges);
  }
  auto texts = optionalItems<QString>(*object, QStringLiteral("chunkRawTexts"), "strings or null",
                                      [](const QJsonValue& value) -> std::optional<QString> {
                                        if (!value.isString()) return std::nullopt;
                                        return value.toString();
                                      });
  if (texts) manifest.chunkRawTexts = std::move(*texts);
  return manifest;
}

QByteArray VoiceNarrator::SyncManifest::toJson() const {
  QJsonObject object;
  if (synthesisVersion) object.insert(QStringLiteral("synthesisVersion"), *synthesisVersion);
  if (engineDescription) object.insert(QStringLiteral("engineDescription"), *engineDescription);
  QJsonArray chars;
  for (int count : chunkChars) chars.append(count);
  object.insert(QStringLiteral("chunkChars"), chars);
  QJsonArray pages;
  for (const std::optional<int>& page : chunkPages) pages.append(page ? QJsonValue(*page) : QJsonValue());
  object.insert(QStringLiteral("chunkPages"), pages);
  if (chunkRawRanges) {
    QJsonArray ranges;
    for (const std::optional<TextRange>& range : *chunkRawRanges) {
      ranges.append(range ? QJsonValue(QJsonArray{qint64(range->start), qint64(range->length)}) : QJsonValue());
    }
    object.insert(QStringLiteral("chunkRawRanges"), ranges);
  }
  if (chunkRawTexts) {
    QJsonArray texts;
    for (const std::optional<QString>& text : *chunkRawTexts) texts.append(text ? QJsonValue(*text) : QJsonValue());
    object.insert(QStringLiteral("chunkRawTexts"), texts);
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Result<int> VoiceNarrator::saveNarratedPages(int first, int last, const QString& folder,
                                             const QString& engineDescription) {
  const QStringList& files = generatedTransport_->audioFiles();
  const qsizetype count = qsizetype(chunkDurations_.size());
  // Without a sync entry for every chunk there is no telling which audio belongs to the pages.
  if (files.size() != count || syncChunkPages_.size() != count || syncChunkChars_.size() != count) {
    return ::fail(QStringLiteral("The narration has no sync data to save"));
  }
  SyncManifest manifest;
  manifest.synthesisVersion = syncManifestVersion;
  manifest.engineDescription = engineDescription;
  manifest.chunkRawRanges.emplace();
  manifest.chunkRawTexts.emplace();
  QList<qsizetype> kept;
  for (qsizetype i = 0; i < count; ++i) {
    const std::optional<int>& page = syncChunkPages_[i];
    if (!page || *page < first || *page > last) continue;
    kept.append(i);
    manifest.chunkChars.append(syncChunkChars_[i]);
    manifest.chunkPages.append(page);
    manifest.chunkRawRanges->append(syncChunkRawRanges_.value(i));
    manifest.chunkRawTexts->append(syncChunkRawTexts_.value(i));
  }
  if (kept.isEmpty()) return ::fail(QStringLiteral("No audio of those pages"));
  if (!QDir().mkpath(folder)) return ::fail(QStringLiteral("Could not create the narration folder"));
  const auto failed = [&folder](const QString& message) {
    removeFile(folder);
    return ::fail(message);
  };
  for (qsizetype n = 0; n < kept.size(); ++n) {
    const QString& source = files[kept[n]];
    const QString name =
        QStringLiteral("chunk-%1.%2").arg(n, 3, 10, QLatin1Char('0')).arg(QFileInfo(source).suffix().toLower());
    if (!QFile::copy(source, QDir(folder).filePath(name))) return failed(QStringLiteral("Could not copy ") + name);
  }
  QSaveFile sync(QDir(folder).filePath(QStringLiteral("sync.json")));
  if (!sync.open(QIODevice::WriteOnly) || sync.write(manifest.toJson()) < 0 || !sync.commit()) {
    return failed(QStringLiteral("Could not write sync.json"));
  }
  return int(kept.size());
}

Result<QString> VoiceNarrator::makeWorkFolder() {
  // Inside the model service's private output folder: the service writes the chunk audio there,
  // and no other local user can read or swap it.
  return PrivateWorkFolders::create(QStringLiteral("voice-"));
}

void VoiceNarrator::removeFile(const QString& path) {
  const QFileInfo info(path);
  // A link goes, never what it points to.
  if (info.isDir() && !info.isSymLink()) {
    QDir(path).removeRecursively();
  } else {
    QFile::remove(path);
  }
}

bool VoiceNarrator::loadSavedNarration(const QString& folder, const QString& title,
                                       const std::optional<QString>& engineDescription, std::optional<int> pageStart,
                                       std::optional<int> pageEnd, const std::optional<QString>& selectionID,
                                       float rate, bool autoplay) {
  const QDir directory(folder);
  if (!directory.exists() || !directory.isReadable()) return false;
  QStringList names;
  for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (audioExtensions.contains(QFileInfo(name).suffix().toLower())) names.append(name);
  }
  // Plain string order, so "chunk-1000.wav" lies between "chunk-100.wav" and "chunk-101.wav".
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
  QStringList files;
  for (const QString& name : names) files.append(directory.filePath(name));
  // The narration that plays stays unless at least one file here can be played in its place.
  if (std::none_of(files.begin(), files.end(),
                   [](const QString& file) { return AudioFileReader::open(file).has_value(); }))
    return false;

  std::optional<SyncManifest> manifest;
  if (QFile file(directory.filePath(QStringLiteral("sync.json"))); file.open(QIODevice::ReadOnly)) {
    if (auto decoded = SyncManifest::fromJson(file.readAll())) manifest = std::move(*decoded);
  }
  if (selectionID && (!manifest || manifest->synthesisVersion != syncManifestVersion ||
                      manifest->engineDescription != engineDescription))
    return false;

  stop();
  std::vector<double> durations;
  for (const QString& file : files) {
    if (const Result<double> duration = generatedTransport_->append(file)) durations.push_back(*duration);
  }
  if (durations.empty()) return false;
  chunkDurations_ = durations;

  const auto count = qsizetype(durations.size());
  if (manifest && manifest->synthesisVersion == syncManifestVersion &&
      (!engineDescription || manifest->engineDescription == engineDescription) &&
      manifest->chunkChars.size() == count && manifest->chunkPages.size() == count) {
    syncChunkChars_ = manifest->chunkChars;
    syncChunkPages_ = manifest->chunkPages;
    if (manifest->chunkRawRanges && manifest->chunkRawRanges->size() == count) {
      syncChunkRawRanges_ = *manifest->chunkRawRanges;
    } else {
      syncChunkRawRanges_ = QList<std::optional<TextRange>>(count);
    }
    if (manifest->chunkRawTexts && manifest->chunkRawTexts->size() == count) {
      syncChunkRawTexts_ = *manifest->chunkRawTexts;
    } else {
      syncChunkRawTexts_ = QList<std::optional<QString>>(count);
    }
    rebuildSyncTotals();
  }
  playerIndex_ = 0;

  snapshot_.visible = true;
  snapshot_.loading = false;
  snapshot_.generating = false;
  snapshot_.generationStatus.clear();
  snapshot_.generationProgress.reset();
  snapshot_.playing = autoplay;
  snapshot_.currentTime = 0;
  snapshot_.duration = generatedTransport_->totalDuration();
  snapshot_.rate = snappedRate(rate);
  snapshot_.title = title;
  snapshot_.engineDescription = engineDescription.value_or(QStringLiteral("Cached audio"));
  snapshot_.pageStart = pageStart;
  snapshot_.pageEnd = pageEnd;
  snapshot_.selectionID = selectionID;
  snapshot_.error.reset();
  if (autoplay) {
    (void)generatedTransport_->play();
    startProgressTimer();
  }
  publishSnapshot();
  return true;
}
