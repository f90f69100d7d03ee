#pragma once

#include "live/records/LiveSessionInsights.h"
#include "live/records/LiveSessionIntent.h"
#include "live/records/LiveSessionManifest.h"
#include "retrieval/LiveSourceSuggestion.h"
#include "retrieval/LiveTranscriptSegment.h"

#include <QList>
#include <QUrl>

#include <optional>

// A saved session read back whole (LiveSessionStore::loadSession).
struct LoadedLiveSession {
  QUrl folder;
  LiveSessionManifest manifest;
  QUrl audioURL;  // always the folder's audio.m4a, whether or not it exists
  QList<LiveTranscriptSegment> segments;  // the readable lines of transcript.jsonl, in file order
  QList<LiveSourceSuggestion> suggestions;  // the readable lines of suggestions.jsonl, in file order
  std::optional<LiveSessionInsights> insights;
  std::optional<LiveSessionIntent> intent;

  // The audio to play: the manifest's audio file in the folder when it exists, else the imported
  // recording when it exists, else none.
  std::optional<QUrl> playableAudioURL() const;

  bool operator==(const LoadedLiveSession&) const = default;
};
