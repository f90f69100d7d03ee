/*
 * Loads a saved Live session and plays it back for review. A request cancels the load before it,
 * reads the folder as blocking work that a coroutine awaits, and then replaces whatever was under
 * review. While audio plays, a repeating timer copies the player's position into the store;
 * pausing, reaching the end or closing the panel drops the timer. A session without a player can
 * still be shown, and the playback calls then do nothing.
 */
#include "app/state/StatusStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "model_service/BlockingWork.h"
#include "narration/NarrationTask.h"

#include <QDebug>

#include <algorithm>

void LiveModeController::replay(const std::optional<QUrl>& sessionFolder) {
  std::optional<QUrl> folder = sessionFolder;
  if (!folder) {
    const QList<QUrl> saved = LiveSessionStore::sessionFolders();
    if (!saved.isEmpty()) folder = saved.first();
  }
  if (!folder) {
    report(QStringLiteral("No Live Mode sessions to replay"));
    return;
  }
  if (replayLoadTask_) replayLoadTask_->cancel();
  if (store_) {
    store_->setReviewPresented(true);
    store_->setReplayLoading(true);
  }
  report(QStringLiteral("Loading Live replay…"));
  replayLoadTask_ = std::make_shared<NarrationCancellation>();
  loadReplay(*folder, replayLoadTask_);
}

// Null means that the session itself could not be loaded. Missing or unplayable audio still gives
// a result, only with no player. No member is touched, so the work can run without the controller.
std::shared_ptr<PreparedLiveReplay> LiveModeController::prepareReplay(const QUrl& folder,
                                                                      const AudioFilePlayer::OutputFactory& outputs) {
  std::optional<LoadedLiveSession> session = LiveSessionStore::loadSession(folder);
  if (!session) return nullptr;
  auto prepared = std::make_shared<PreparedLiveReplay>();
  if (const std::optional<QUrl> audio = session->playableAudioURL()) {
    auto player = AudioFilePlayer::prepare(audio->toLocalFile(), outputs);
    if (player) {
      prepared->player = std::move(*player);
    } else {
      // Reviewed without sound, as a session that kept none.
      qWarning().noquote() << "Live replay without audio:" << player.error().message;
    }
  }
  prepared->session = std::move(*session);
  return prepared;
}

QCoro::Task<> LiveModeController::loadReplay(QUrl folder, std::shared_ptr<NarrationCancellation> task) {
  QPointer<LiveModeController> self(this);
  auto preparing =
      BlockingWork::run([folder, outputs = parts_.replayOutputs] { return prepareReplay(folder, outputs); });
  std::shared_ptr<PreparedLiveReplay> prepared = co_await preparing;
  // A newer request replaced this one: its result is not wanted, and its flags are the newer one's.
  if (!self || task->isCancelled()) co_return;
  if (replayLoadTask_ == task) replayLoadTask_.reset();
  QPointer<LiveModeStore> store = store_;
  if (store) store->setReplayLoading(false);
  if (!prepared) {
    // Whatever was reviewed before stays.
    report(QStringLiteral("Couldn't load session"));
    co_return;
  }
  // Ending the old review puts a replay phase back to idle, which the phase check further down
  // relies on: replay becomes idle and then replay again, while a recording phase is left as it
  // is.
  endReplay(true);
  // An intent asked for the earlier review is not this one's.
  if (!activeSessionID_ && !isFileSession_) insights_.beginGeneration();
  if (!store) co_return;
  store->setReplaySession(prepared->session);
  store->setReplayPositionMs(0);
  store->setReplayPlaying(false);
  store->setReviewPresented(true);
  // Reviewing is a phase of its own only while no session records.
  if (store->phase() == LiveModeStore::Phase::idle) store->setPhase(LiveModeStore::Phase::replay);
  replayPlayer_ = std::move(prepared->player);
  report(QStringLiteral("Loaded Live Mode session · ") + prepared->session.manifest.documentTitle);
}

void LiveModeController::toggleReplayPlayback() {
  if (!replayPlayer_) return;
  if (replayPlayer_->isPlaying()) {
    replayPlayer_->pause();
    if (store_) store_->setReplayPlaying(false);
    replayTimer_.reset();
    return;
  }
  if (auto played = replayPlayer_->play(); !played) {
    // Nothing plays, so nothing may say it does.
    report(QStringLiteral("Couldn't play the session's audio: ") + played.error().message);
    return;
  }
  if (store_) store_->setReplayPlaying(true);
  startReplayTimer();
}

void LiveModeController::startReplayTimer() {
  replayTimer_ = clock_.startRepeating(replayTickInterval, this, [this] { replayTick(); });
}

void LiveModeController::replayTick() {
  if (!replayPlayer_) return;
  const double time = replayPlayer_->currentTime();
  if (store_) store_->setReplayPositionMs(qint64(time * 1000));
  // Playback counts as finished only when the player has stopped and stands within the tolerance
  // of the end. A player halted earlier keeps its timer.
  if (!replayPlayer_->isPlaying() && time >= replayPlayer_->duration() - replayEndTolerance) {
    if (store_) store_->setReplayPlaying(false);
    replayTimer_.reset();
  }
}

void LiveModeController::seekReplay(qint64 ms) {
  if (!replayPlayer_) return;
  const auto limit = qint64(replayPlayer_->duration() * 1000);
  // The bound at zero is applied last. With 12.5 s of audio the limit is 12500, so 20000 becomes
  // 12500 and -300 becomes 0.
  const qint64 target = std::max<qint64>(std::min(ms, limit), 0);
  replayPlayer_->setCurrentTime(double(target) / 1000);
  if (store_) store_->setReplayPositionMs(target);
}

void LiveModeController::renameReplaySession(const QString& name) {
  if (!store_ || !store_->replaySession()) return;
  LoadedLiveSession session = *store_->replaySession();
  const QString description = name.trimmed();
  // The goals are written together with the name, so they are carried over; a session without an
  // intent gets an empty list. The change is made on a copy, which reaches the store only after
  // the write succeeds.
  const QStringList goals = session.intent ? session.intent->goals : QStringList{};
  if (auto written = LiveSessionStore::writeIntent(description, goals, session.folder); !written) {
    // The name on screen is the name on disk: a name that was not saved is not shown.
    report(QStringLiteral("Couldn't rename session: ") + written.error().message);
    return;
  }
  session.intent = LiveSessionIntent::make(description, goals, clock_.wallNow());
  store_->setReplaySession(session);
}

void LiveModeController::closePanel() {
  // Paused rather than stopped, and the session stays in the store, so the review can be taken up
  // where it was left.
  if (replayPlayer_) replayPlayer_->pause();
  replayTimer_.reset();
  if (!store_) return;
  store_->setReplayPlaying(false);
  store_->setVisible(false);
  store_->setExpanded(false);
}

// With clearSession false the player goes, but the session and the phase stay in the store. A load
// in progress is cancelled either way, and its coroutine then leaves the flags alone, so they are
// reset here.
void LiveModeController::endReplay(bool clearSession) {
  if (replayLoadTask_) replayLoadTask_->cancel();
  replayLoadTask_.reset();
  if (replayPlayer_) replayPlayer_->stop();
  replayPlayer_.reset();
  replayTimer_.reset();
  if (!store_) return;
  store_->setReplayLoading(false);
  store_->setReplayPlaying(false);
  store_->setReplayPositionMs(0);
  if (clearSession) {
    store_->setReplaySession(std::nullopt);
    if (store_->phase() == LiveModeStore::Phase::replay) store_->setPhase(LiveModeStore::Phase::idle);
  }
}
