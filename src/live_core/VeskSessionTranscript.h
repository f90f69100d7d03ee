#pragma once

#include "live_core/VeskTranscriptEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A finished session's transcript as a file for people or programs. Entries are written in the
// order given, and texts as they are, without escaping; lines end in a line feed. Any thread.
namespace VeskSessionTranscript {

// "# Vesk session", the recording time (local, "yyyy-MM-dd HH:mm"), the language pair and the
// recogniser when given, then one "**[m:ss]** (EN) text" line per entry with its "  ↳ (FR) …"
// translation and an empty line, or a line saying that nothing was transcribed. Ends in exactly one
// line feed.
QString markdown(const QList<VeskTranscriptEntry>& entries, const std::optional<QDateTime>& startedAt,
                 const std::optional<QString>& pair, const std::optional<QString>& recognizer);

// One compact JSON object per entry and line, keys sorted, "/" escaped, other characters as
// UTF-8; optional fields only when present, an empty translation included. Ends in a line feed,
// so no entries give a single line feed.
QString jsonl(const QList<VeskTranscriptEntry>& entries);

// "[m:ss] text" per entry, its translation indented by four spaces on the next line, entries
// apart by an empty line; no heading and no final line feed.
QString plainText(const QList<VeskTranscriptEntry>& entries);

}  // namespace VeskSessionTranscript
