/*
 * Builds the list of audio sessions that can be played again, narrowed by a typed query. Live
 * sessions come first, and the current document's voice sessions fill in behind them while there
 * is room. Both kinds end up in one list handed to setResults, and each row carries its whole
 * session as payload, which activate passes on for playback.
 */
#include "live/records/LiveClockText.h"
#include "omnibar/OmnibarModel.h"
#include "platform/DateFormatting.h"

// An intent whose description is only spaces counts as none, so the row falls back to the document
// title.
QString OmnibarModel::liveSessionTitle(const LiveSessionSummary& session) {
  if (session.intent) {
    const QString intent = session.intent->description.trimmed();
    if (!intent.isEmpty()) return intent;
  }
  return session.manifest.documentTitle;
}

// The separator appears only between two values that are not blank. The fixed text at the end
// keeps a session with neither from showing an empty label, and a query can match it too.
QString OmnibarModel::voiceSessionLabel(const PersistedVoiceSession& session) {
  const QString provider = session.provider.trimmed();
  const QString voice = session.voiceName.trimmed();
  if (!provider.isEmpty() && !voice.isEmpty()) return provider + QStringLiteral(" · ") + voice;
  if (!provider.isEmpty()) return provider;
  if (!voice.isEmpty()) return voice;
  return QStringLiteral("Voice audio");
}

void OmnibarModel::refreshAudioResults(const QString& query) {
  const QString wanted = query.trimmed();
  // A blank query lets every session through.
  const auto named = [&wanted](const QString& text) {
    return wanted.isEmpty() || text.contains(wanted, Qt::CaseInsensitive);
  };
  QList<OmnibarResult> rows;
  for (const LiveSessionSummary& session : runtime_.recentLiveSessions(audioSessionLimit)) {
    const QString title = liveSessionTitle(session);
    if (!named(title)) continue;
    rows.append({QStringLiteral("live-audio:") + session.manifest.id, title,
                 QStringLiteral("Live · ") + liveClockText(session.manifest.durationMs) + QStringLiteral(" · ") +
                     DateFormatting::abbreviatedDateShortTime(session.manifest.startedAt),
                 QStringLiteral("waveform.circle"), QStringLiteral("OPEN"), OmnibarResult::LiveAudio{session}});
  }
  // With as many live sessions as rows, no narration is asked for.
  if (rows.size() < audioSessionLimit) {
    for (const PersistedVoiceSession& session :
         runtime_.voiceSessions(runtime_.currentDocumentId(), audioSessionLimit)) {
      // Pages 3 to 5 give "p.3-5", and page 3 alone gives "p.3".
      QString pages = QStringLiteral("p.") + QString::number(session.pageStart);
      if (session.pageEnd != session.pageStart) pages += u'-' + QString::number(session.pageEnd);
      const QString voice = voiceSessionLabel(session);
      if (!named(pages) && !named(voice)) continue;
      rows.append({QStringLiteral("voice-audio:") + session.id, pages,
                   voice + QStringLiteral(" · ") + DateFormatting::abbreviatedDateShortTime(session.createdAt),
                   QStringLiteral("waveform"), QStringLiteral("PLAY"), OmnibarResult::VoiceAudio{session}});
    }
  }
  // The cut is needed because each loop may add up to the limit: one row short of it after the
  // first loop, the second can still add a full set.
  setResults(rows.mid(0, audioSessionLimit));
}
