#pragma once

#include "assistant/ActiveSTTConsumer.h"
#include "assistant/LiveVoiceSessionRuntime.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "quiz/MoonshineQuizPartialTranscriber.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The one on-device listening session, shared by the quiz's spoken answers and the assistant's
// voice questions. At most one consumer owns it, and only the owner (or anyone, while nobody owns
// it) may reset it. The application state makes one and keeps it. Main thread only.
class LiveVoiceSessionController : public QObject {
  Q_OBJECT
 public:
  static inline const QString errorDomain = QStringLiteral("LiveVoiceSessionController");
  static constexpr int busyCode = 1;

  explicit LiveVoiceSessionController(QObject* parent = nullptr);
  ~LiveVoiceSessionController() override;

  // Gives the session to `consumer`: refused (busyCode, "Microphone is already in use") while the
  // runtime's active consumer is another one; otherwise whatever `consumer` left is reset, it
  // becomes the active consumer and the owner.
  Result<void> claim(ActiveSTTConsumer consumer, const LiveVoiceSessionRuntime& runtime);
  // Resets the session for `consumer`: nothing while another consumer owns it. Otherwise a new
  // listen id, the silence check cancelled, the times and transcripts emptied and no owner; the
  // active consumer is cleared when it is `consumer`, left alone when it is another.
  void release(ActiveSTTConsumer consumer, const LiveVoiceSessionRuntime& runtime);

  // Runs `check` once after `delay` unless the session is released (or another check is
  // scheduled) first.
  void scheduleSilenceTask(Clock& clock, Clock::Duration delay, std::function<void()> check);

  const std::optional<ActiveSTTConsumer>& owner() const { return owner_; }
  // Identifies the current listen; every release makes a new one.
  const QUuid& listenID() const { return listenID_; }

  // The live recogniser and what it heard; a working recogniser fills them, a release empties them.
  MoonshineQuizPartialTranscriber transcriber;
  std::optional<QDateTime> listenStartedAt;
  std::optional<QDateTime> firstPartialAt;
  QString lastTranscript;

 private:
  // The context of the pending silence check: destroying it cancels the check.
  std::unique_ptr<QObject> silenceTask_;
  QUuid listenID_ = QUuid::createUuid();
  std::optional<ActiveSTTConsumer> owner_;
};
