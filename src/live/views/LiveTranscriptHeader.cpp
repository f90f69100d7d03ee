/*
 * Builds the strip above a transcript and copies that transcript as text. A click runs
 * copyTranscript, which has copyToClipboard gather the words through transcriptText and
 * displayedSegments; on success a flag is set and refresh restyles the button. The static methods
 * read only the store passed in, so they work without a header. The count is not taken from the
 * store here: it reads 0 until the owner calls setCount.
 */
#include "live/views/LiveTranscriptHeader.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveTranscriptBlock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>

namespace {
constexpr double transcriptHeaderCountOpacity = 0.72;
constexpr double transcriptHeaderIdleButtonOpacity = 0.8;
constexpr int transcriptHeaderButtonSide = 18;

// Both displayedSegments and transcriptText ask this, so the segments and the live words copied
// with them follow the same choice: during a replay neither comes from the live session.
bool showsLiveTranscript(const LiveModeStore& store, bool reviewOnly) {
  return !reviewOnly && store.phase() != LiveModeStore::Phase::replay;
}
}  // namespace

// The store may be destroyed first, since store_ then turns null and is checked before use. clock_
// is a plain reference, so the clock must outlive the header.
LiveTranscriptHeader::LiveTranscriptHeader(LiveModeStore& store, bool reviewOnly, Clock& clock, QWidget* parent)
    : QWidget(parent), store_(&store), reviewOnly_(reviewOnly), clock_(clock) {
  setObjectName(QStringLiteral("transcriptHeader"));
  setFixedHeight(height);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
  layout->setSpacing(spacing);
  layout->addWidget(
      makeToneLabel(QStringLiteral("TRANSCRIPT"), FontToken::ui9Bold(), Palette::mutedInk(), "title", this), 0,
      Qt::AlignVCenter);
  count_ = makeToneLabel(QString(), FontToken::ui9Semibold(),
                         withOpacity(Palette::mutedInk(), transcriptHeaderCountOpacity), "count", this);
  layout->addWidget(count_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  if (!reviewOnly_) {
    copyButton_ = new TarnwickPlainButton(QString(), this);
    copyButton_->setObjectName(QStringLiteral("copyTranscript"));
    copyButton_->setFont(FontToken::ui9Semibold());
    copyButton_->setFixedSize(transcriptHeaderButtonSide, transcriptHeaderButtonSide);
    connect(copyButton_, &QAbstractButton::clicked, this, &LiveTranscriptHeader::copyTranscript);
    layout->addWidget(copyButton_, 0, Qt::AlignVCenter);
    // refresh touches only the button, so a header without one need not listen. With one, this
    // keeps the enabled state in step as segments and live words arrive.
    connect(&store, &Store::changed, this, &LiveTranscriptHeader::refresh);
  }
  setCount(0);
  refresh();
}

void LiveTranscriptHeader::setCount(qsizetype count) { count_->setText(QStringLiteral("%1 segments").arg(count)); }

QString LiveTranscriptHeader::countText() const { return count_->text(); }

QList<LiveTranscriptSegment> LiveTranscriptHeader::displayedSegments(const LiveModeStore& store, bool reviewOnly) {
  if (showsLiveTranscript(store, reviewOnly)) return store.segments();
  return store.replaySession() ? store.replaySession()->segments : QList<LiveTranscriptSegment>{};
}

// With a last segment ending at 65000 ms this gives 65000, however far the session has run since;
// with no segments and 3000 ms elapsed it gives 3000.
qint64 LiveTranscriptHeader::liveLineMs(const LiveModeStore& store) {
  return store.segments().isEmpty() ? store.elapsedMs() : store.segments().last().endMs();
}

QString LiveTranscriptHeader::transcriptText(const LiveModeStore& store, bool reviewOnly) {
  const std::optional<QString> partial =
      showsLiveTranscript(store, reviewOnly) ? std::optional(store.livePartialTranscript()) : std::nullopt;
  return LiveTranscriptBlock::transcriptText(displayedSegments(store, reviewOnly), partial, liveLineMs(store));
}

bool LiveTranscriptHeader::copyToClipboard(const LiveModeStore& store, bool reviewOnly) {
  const QString text = transcriptText(store, reviewOnly);
  // Tested before clear(), so that a copy with nothing to offer leaves the user's earlier
  // clipboard content in place.
  if (text.isEmpty()) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text, QClipboard::Clipboard);
  return true;
}

void LiveTranscriptHeader::copyTranscript() {
  if (!store_ || !copyToClipboard(*store_, reviewOnly_)) return;
  transcriptCopied_ = true;
  refresh();
  // No token: whichever copy's wait ends first clears the look.
  clock_.schedule(copiedDuration, this, [this] {
    // Copies at 0 s and 1.0 s: the first wait ends at 1.4 s and clears the mark 0.4 s after the
    // second copy; the second wait, at 2.4 s, finds it already cleared.
    transcriptCopied_ = false;
    refresh();
  });
}

void LiveTranscriptHeader::refresh() {
  if (!copyButton_ || !store_) return;
  // The live words count even while a replayed session is shown.
  copyButton_->setEnabled(!displayedSegments(*store_, reviewOnly_).isEmpty() ||
                          !store_->livePartialTranscript().trimmed().isEmpty());
  copyButton_->setSymbol(transcriptCopied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
  if (transcriptCopied_) {
    copyButton_->setForeground(Palette::accent());
  } else {
    copyButton_->setForeground(withOpacity(Palette::mutedInk(), transcriptHeaderIdleButtonOpacity));
  }
  const QString help =
      transcriptCopied_ ? QStringLiteral("Transcript copied") : QStringLiteral("Copy transcript with timestamps");
  // The button has a symbol but no text, so these words are what names it, both on hover and to a
  // screen reader.
  copyButton_->setToolTip(help);
  copyButton_->setAccessibleName(help);
}
