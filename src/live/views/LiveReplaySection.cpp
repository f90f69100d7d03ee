/*
 * Shows a saved session's replay as one of three views: a spinner, a notice, or a body with
 * scrubber, transcript and passages. A change in the store runs refresh(), which picks the view
 * from state() and decides how much of the body to redo. A new folder or transcript goes through
 * build(), a changed manifest alone touches just the re-transcribe button, and a pass with a
 * session loaded ends in showPosition(). The widgets inside the body belong to loaded_, so the
 * pointers to them are good only while it lives. Clicks and slider moves go out through actions_,
 * and the view follows when the store changes.
 */
#include "live/views/LiveReplaySection.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveTranscriptBlock.h"
#include "live/views/LiveRelevantPassagesSection.h"
#include "live/views/LiveReplayTranscriptList.h"
#include "live/views/LiveTranscriptHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <limits>

namespace {
constexpr int replayControlSide = 22;
constexpr double replayHeaderRuleOpacity = 0.6;
// A small spinner.
constexpr double replayLoadingSpinnerSide = 16;

// Both halves of the pair are the same accent. It is built on the first call and kept, so the
// returned reference stays good.
const DynamicColor& replayAccent() {
  static const DynamicColor accent{Palette::accent(), Palette::accent()};
  return accent;
}

}  // namespace

// The store is held through a QPointer and may go away first. The clock is a plain reference
// handed to each transcript header, so it must outlive this section. loading_ and noSession_ are
// made once here, while refresh() makes and deletes the body.
LiveReplaySection::LiveReplaySection(LiveModeStore& store, LivePanelActions actions, bool reviewOnly, Clock& clock,
                                     QWidget* parent)
    : QWidget(parent), store_(&store), actions_(std::move(actions)), reviewOnly_(reviewOnly), clock_(clock) {
  setObjectName(QStringLiteral("replaySection"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);

  loading_ = new QWidget(this);
  loading_->setObjectName(QStringLiteral("replayLoading"));
  auto* loadingLayout = new QVBoxLayout(loading_);
  loadingLayout->setSpacing(10);
  loadingLayout->addStretch(1);
  loadingLayout->addWidget(new ActivitySpinner(replayLoadingSpinnerSide, Palette::mutedInk().current(), loading_), 0,
                           Qt::AlignHCenter);
  loadingLayout->addWidget(makeToneLabel(loadingText, FontToken::ui11(), Palette::mutedInk(), "loadingText", loading_),
                           0, Qt::AlignHCenter);
  loadingLayout->addStretch(1);
  // The spinner, the notice and the later body all have stretch 1 in this layout. A hidden widget
  // takes no room, so the one on show fills the section.
  layout_->addWidget(loading_, 1);

  noSession_ = makeToneLabel(noSessionText, FontToken::ui12(), Palette::mutedInk(), "noSession", this);
  noSession_->setAlignment(Qt::AlignCenter);
  layout_->addWidget(noSession_, 1);

  connect(&store, &Store::changed, this, &LiveReplaySection::refresh);
  // The signal tells only of later changes, so the first view is set up by hand.
  refresh();
}

// Reads the store afresh at each call. An answer of loaded means that the store and its session
// both exist, which lets refresh() dereference replaySession() without another test.
LiveReplaySection::State LiveReplaySection::state() const {
  if (!store_ || store_->replayLoading()) return State::loading;
  return store_->replaySession() ? State::loaded : State::noSession;
}

void LiveReplaySection::refresh() {
  if (!store_) return;
  const State now = state();
  loading_->setVisible(now == State::loading);
  noSession_->setVisible(now == State::noSession);
  if (now != State::loaded) {
    // Loading wins over a session still set from before; that body is not wanted any more.
    if (loaded_) {
      // Deleting the body deletes the widgets under it, so each pointer is cleared and the
      // accessors answer null. Clearing shown_ matters as much: when the same session comes back
      // after a reload, a kept copy would match it and no body would be built.
      delete loaded_;
      loaded_ = nullptr;
      play_ = nullptr;
      slider_ = nullptr;
      time_ = nullptr;
      retranscribe_ = nullptr;
      header_ = nullptr;
      list_ = nullptr;
      passages_ = nullptr;
      passageColumn_ = nullptr;
      shown_.reset();
    }
    return;
  }
  const LoadedLiveSession& session = *store_->replaySession();
  // A renamed session keeps its body; another folder or a new transcript gets a new one.
  if (!shown_ || shown_->folder != session.folder || shown_->segments != session.segments) {
    // The session is passed along because shown_ still holds the previous one, or nothing, until
    // the assignment below.
    build(session);
  } else if (shown_->manifest != session.manifest) {
    // Folder and segments are unchanged here, so the transcript keeps its rows and scroll position
    // and just the button is worked out again.
    showRetranscribe(session);
  }
  // Stored after the comparisons, which need the old copy. The re-transcribe click reads its
  // folder from here.
  shown_ = session;
  showPosition();
}

// Replaces the whole body. The other pointers into it are overwritten as the new parts are made,
// but passageColumn_ is set by makeReview() alone, so it is cleared by hand. On the first build
// loaded_ is null and the delete does nothing.
void LiveReplaySection::build(const LoadedLiveSession& session) {
  delete loaded_;
  passageColumn_ = nullptr;
  loaded_ = new QWidget(this);
  loaded_->setObjectName(QStringLiteral("replayLoaded"));
  auto* stack = new QVBoxLayout(loaded_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(makeScrubber(loaded_));
  stack->addWidget(new DividerLine(Qt::Horizontal, 1, loaded_));
  stack->addWidget(reviewOnly_ ? makeReview(session, loaded_) : makeSingleColumn(session, loaded_), 1);
  layout_->addWidget(loaded_, 1);
  // Comes after makeScrubber(), which makes the button this call sets.
  showRetranscribe(session);
}

QWidget* LiveReplaySection::makeScrubber(QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("scrubber"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(10, 7, 10, 7);
  layout->setSpacing(8);

  play_ = new TarnwickPlainButton(QString(), row);
  play_->setObjectName(QStringLiteral("playPause"));
  play_->setFont(FontToken::ui12Semibold());
  play_->setForeground(replayAccent());
  play_->setFixedSize(replayControlSide, replayControlSide);
  connect(play_, &QAbstractButton::clicked, this, [this] {
    // An action may be unset, so it is tested before the call. The icon is not switched here: it
    // follows replayPlaying() at the next refresh.
    if (actions_.toggleReplayPlayback) actions_.toggleReplayPlayback();
  });
  layout->addWidget(play_, 0, Qt::AlignVCenter);

  slider_ = new QSlider(Qt::Horizontal, row);
  slider_->setObjectName(QStringLiteral("scrubSlider"));
  slider_->setToolTip(QStringLiteral("Scrub audio"));
  QPalette tint = slider_->palette();
  tint.setColor(QPalette::Highlight, Palette::accent());
  slider_->setPalette(tint);
  // Drags, clicks on the track and keys seek; the position that playback sets does not.
  connect(slider_, &QAbstractSlider::actionTriggered, this, [this] {
    // When actionTriggered arrives, sliderPosition() has already moved but value() still holds the
    // old position, so value() would seek one move behind.
    if (actions_.seekReplay) actions_.seekReplay(slider_->sliderPosition());
  });
  layout->addWidget(slider_, 1, Qt::AlignVCenter);
  // Keeps the time and re-transcribe at the end while a session without a duration hides the slider.
  layout->addStretch(0);

  time_ = makeToneLabel(QString(), FontToken::make(9.5, QFont::Medium, FontToken::Design::monospaced),
                        Palette::mutedInk(), "replayTime", row);
  time_->setFixedWidth(timeLabelWidth);
  time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(time_, 0, Qt::AlignVCenter);

  retranscribe_ = new TarnwickPlainButton(QString(), row);
  retranscribe_->setObjectName(QStringLiteral("retranscribe"));
  retranscribe_->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
  retranscribe_->setFont(FontToken::ui11());
  retranscribe_->setFixedSize(replayControlSide, replayControlSide);
  connect(retranscribe_, &QAbstractButton::clicked, this, [this] {
    if (shown_ && actions_.retranscribeSession) actions_.retranscribeSession(shown_->folder);
  });
  layout->addWidget(retranscribe_, 0, Qt::AlignVCenter);
  return row;
}

// Shared by both layouts. It sets header_ and list_, so the caller can adjust list_ straight
// afterwards. The segments are first grouped into blocks, one to a row.
void LiveReplaySection::addTranscript(const LoadedLiveSession& session, QWidget* parent, QVBoxLayout* layout) {
  QList<LiveTranscriptBlock> blocks =
      LiveTranscriptBlock::blocks(session.segments, LiveTranscriptBlock::displayWindowMs);
  // The review copies from the card's header instead.
  header_ = new LiveTranscriptHeader(*store_, reviewOnly_, clock_, parent);
  // Counts blocks, not segments, and must come before they are moved into the list below.
  header_->setCount(blocks.size());
  layout->addWidget(header_);
  layout->addWidget(new DividerLine(Qt::Horizontal, replayHeaderRuleOpacity, parent));
  list_ = new LiveReplayTranscriptList(*store_, actions_, std::move(blocks), parent);
  layout->addWidget(list_, 1);
}

QWidget* LiveReplaySection::makeSingleColumn(const LoadedLiveSession& session, QWidget* parent) {
  auto* column = new QWidget(parent);
  column->setObjectName(QStringLiteral("replayColumn"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  addTranscript(session, column, layout);
  // Overrides the stretch that addTranscript() gave the list, so a long transcript scrolls inside
  // its own 420 pixels. The passages below take up to 230, and the last stretch takes up the rest.
  list_->setFixedHeight(listHeight);
  layout->addWidget(new DividerLine(Qt::Horizontal, 1, column));
  passages_ = new LiveRelevantPassagesSection(*store_, actions_, false);
  QScrollArea* passages = LiveRelevantPassagesSection::inScrollArea(passages_, column);
  passages->setMaximumHeight(passagesMaximumHeight);
  layout->addWidget(passages);
  layout->addStretch(1);
  return column;
}

// The list keeps its stretch here and grows with the panel. The passage column has a fixed width,
// so extra width goes to the transcript.
QWidget* LiveReplaySection::makeReview(const LoadedLiveSession& session, QWidget* parent) {
  auto* review = new QWidget(parent);
  review->setObjectName(QStringLiteral("replayReview"));
  auto* row = new QHBoxLayout(review);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* transcript = new QWidget(review);
  transcript->setObjectName(QStringLiteral("reviewTranscript"));
  auto* left = new QVBoxLayout(transcript);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);
  addTranscript(session, transcript, left);
  row->addWidget(transcript, 1);
  row->addWidget(new DividerLine(Qt::Vertical, 1, review));

  passageColumn_ = new QWidget(review);
  passageColumn_->setObjectName(QStringLiteral("passageThreads"));
  passageColumn_->setFixedWidth(passageColumnWidth);
  auto* right = new QVBoxLayout(passageColumn_);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  auto* heading = makeToneLabel(QStringLiteral("PASSAGE THREADS"), FontToken::ui9Bold(), Palette::mutedInk(),
                                "passageThreadsHeading", passageColumn_);
  // Uses the transcript header's height so that the rules under the two headings stay level.
  heading->setFixedHeight(LiveTranscriptHeader::height);
  heading->setContentsMargins(12, 0, 12, 0);
  heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  right->addWidget(heading);
  right->addWidget(new DividerLine(Qt::Horizontal, 1, passageColumn_));
  passages_ = new LiveRelevantPassagesSection(*store_, actions_, true);
  right->addWidget(LiveRelevantPassagesSection::inScrollArea(passages_, passageColumn_), 1);
  row->addWidget(passageColumn_);
  return review;
}

// The enabled state, the colour and the tooltip change together, so a greyed button also tells why
// it is off. Works from its argument, since shown_ is not yet up to date when refresh() gets here.
void LiveReplaySection::showRetranscribe(const LoadedLiveSession& session) {
  if (!retranscribe_) return;
  const bool hasAudio = session.playableAudioURL().has_value();
  retranscribe_->setEnabled(hasAudio);
  retranscribe_->setForeground(hasAudio ? Palette::mutedInk() : withOpacity(Palette::mutedInk(), noAudioOpacity));
  retranscribe_->setToolTip(hasAudio ? retranscribeHelp : noAudioHelp);
}

// The light part of a refresh, which changes widgets that exist and makes none. Without play_
// there is no body, so the slider and time label are missing too.
void LiveReplaySection::showPosition() {
  if (!store_ || !play_) return;
  play_->setSymbol(store_->replayPlaying() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
  const qint64 duration = store_->replayDurationMs();
  slider_->setVisible(duration > 0);
  // QSlider counts in int, while the store's duration is 64-bit. The cap of 2147483647 ms is a
  // little under 25 days.
  const auto limit = int(std::min<qint64>(duration, std::numeric_limits<int>::max()));
  // The range is set before the value, because QSlider clamps a value to the range it has: with
  // the range still at 0, a position of 5000 would land on 0.
  if (slider_->maximum() != limit) slider_->setRange(0, limit);
  // The user's thumb stays where they hold it while playback moves on underneath.
  if (!slider_->isSliderDown()) {
    // A position past the end is held at the end: 61000 in a session of 60000 puts the thumb at
    // 60000.
    slider_->setValue(int(std::clamp<qint64>(store_->replayPositionMs(), 0, limit)));
  }
  time_->setText(store_->replayPositionText() + QLatin1Char('/') + store_->replayDurationText());
}
