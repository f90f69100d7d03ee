#pragma once

#include "narration/VoiceNarrator.h"
#include "platform/audio/FakeAudioOutput.h"
#include "support/AudioSignals.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// What the narrator told the model service about continuous narration, in order.
class FakeContinuousLeases final : public ContinuousNarrationLeases {
 public:
  explicit FakeContinuousLeases(QList<bool>* kokoro, QList<bool>* supertonic)
      : kokoro_(kokoro), supertonic_(supertonic) {}
  void setKokoroActive(bool active) override { kokoro_->append(active); }
  void setSupertonicActive(bool active) override { supertonic_->append(active); }

 private:
  QList<bool>* kokoro_;
  QList<bool>* supertonic_;
};

// A narrator on the fake output and the manual clock, with saved narration folders written here.
class NarratorTest : public ManualClockTest {
 protected:
  NarratorTest() {
    auto fake = std::make_unique<FakeAudioOutput>();
    output = fake.get();
    narrator = std::make_unique<VoiceNarrator>(
        std::move(fake), &clock, std::make_unique<FakeContinuousLeases>(&kokoroLeases, &supertonicLeases));
    narrator->onUpdate = [this](const VoicePlaybackSnapshot& snapshot) { published.append(snapshot); };
  }

  // A tone of that length; 8 kHz keeps long chunks small.
  static QString writeChunk(const QString& path, double seconds) {
    EXPECT_TRUE(AudioSignals::writeTone(path, {.seconds = seconds, .sampleRate = 8000}));
    return path;
  }

  // A folder of chunk files (name, seconds) and, unless `sync` is empty, a sync.json of it.
  static QString savedFolder(const QString& name, const QList<std::pair<QString, double>>& chunks,
                             const QJsonObject& sync = {}) {
    const QString folder = TestEnvironment::home() + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    for (const auto& [file, seconds] : chunks) writeChunk(folder + QLatin1Char('/') + file, seconds);
    if (!sync.isEmpty()) {
      QFile file(folder + QStringLiteral("/sync.json"));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QJsonDocument(sync).toJson());
    }
    return folder;
  }

  static QJsonObject sync(const QJsonArray& chars, const QJsonArray& pages, int version = 7) {
    return QJsonObject{{"synthesisVersion", version}, {"chunkChars", chars}, {"chunkPages", pages}};
  }

  // Chunks of (seconds, page, characters), named in play order, loaded as a page narration.
  void loadPages(const QList<std::tuple<double, int, int>>& chunks, bool autoplay) {
    QList<std::pair<QString, double>> files;
    QJsonArray chars, pages;
    for (const auto& [seconds, page, characters] : chunks) {
      files.append({QStringLiteral("chunk-%1.wav").arg(files.size(), 3, 10, QLatin1Char('0')), seconds});
      chars.append(characters);
      pages.append(page);
    }
    const QString folder = savedFolder(QStringLiteral("pages-%1").arg(++folders), files, sync(chars, pages));
    ASSERT_TRUE(narrator->loadSavedNarration(folder, "Pages", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                             1.0f, autoplay));
  }

  // The sound server asks for audio 20 ms at a time; completions reach the transport between requests.
  void pullUntilDrained() {
    for (int i = 0; i < 1000 && narrator->transport().isPlaying(); ++i) {
      output->pull(AudioOutput::sampleRate / 50);
      QCoreApplication::processEvents();
    }
  }

  FakeAudioOutput* output = nullptr;
  QList<bool> kokoroLeases;
  QList<bool> supertonicLeases;
  std::unique_ptr<VoiceNarrator> narrator;
  QList<VoicePlaybackSnapshot> published;
  int folders = 0;
};
