/*
 * Builds the audio tab as one column and keeps its list of recent live sessions up to date. The
 * constructor adds the header, the live block when there is a live store, and the omnibar link,
 * then calls reload() to put the list above that link. Later the store's changed signal reaches
 * followPhase(), which compares the phase with lastPhase_ and calls reload() again only when a
 * recording has gone idle. reload() replaces just the list; the rest of the column stays as built.
 */
#include "assistant/views/panel/AudioTabView.h"

#include "app/style/FontToken.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "assistant/views/panel/LiveModeControlsView.h"
#include "platform/DateFormatting.h"
#include "quiz/views/QuizViewStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {}  // namespace

AudioTabView::AudioTabView(const StudyPanelEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
  setObjectName(QStringLiteral("audioTab"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  auto* header = new QWidget(this);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->addWidget(
      makeToneLabel(QStringLiteral("Audio"), FontToken::ui11Semibold(), Palette::mutedInk(), "audioTitle", header));
  headerLayout->addStretch(1);
  column_->addWidget(header);

  // Without a live store the tab still works: controls_ stays null, no phase is followed and the
  // list is read just once, below.
  if (LiveModeStore* live = environment_.live) {
    auto* inset = new QWidget(this);
    auto* insetLayout = new QVBoxLayout(inset);
    insetLayout->setContentsMargins(0, 4, 0, 4);
    controls_ = new LiveModeControlsView(*live, environment_.liveActions, *environment_.clock, inset);
    insetLayout->addWidget(controls_);
    column_->addWidget(inset);
    // Taken before connecting, so a tab made in the middle of a recording still sees its end as
    // recording to idle.
    lastPhase_ = live->phase();
    connect(live, &LiveModeStore::changed, this, &AudioTabView::followPhase);
  }

  browse_ = new PlainContentButton(Qt::Horizontal, this);
  browse_->setObjectName(QStringLiteral("moreAudioLink"));
  browse_->setText(QStringLiteral("More audio"));
  browse_->setToolTip(QStringLiteral("Browse all Live sessions and saved page audio"));
  browse_->setFixedHeight(32);
  browse_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  browse_->content()->setContentsMargins(9, 0, 9, 0);
  browse_->content()->setSpacing(7);
  browse_->content()->addWidget(
      new SymbolGlyph(QStringLiteral("waveform"), FontToken::ui10Semibold(), Palette::mutedInk(), browse_));
  browse_->content()->addWidget(makeToneLabel(QStringLiteral("More audio"), FontToken::ui10Semibold(),
                                              Palette::mutedInk(), "moreAudio", browse_));
  browse_->content()->addStretch(1);
  browse_->content()->addWidget(
      new SymbolGlyph(QStringLiteral("chevron.right"), FontToken::ui9Bold(), Palette::mutedInk(), browse_));
  PlainContentButton::Look look;
  look.fill = Palette::surface();
  look.outline = Palette::hairline();
  look.cornerRadius = 6;
  browse_->setLook(look);
  // openOmnibar has a do-nothing default, so it is called unchecked, unlike recentLiveSessions and
  // replay, which may be empty.
  connect(browse_, &QAbstractButton::clicked, this, [this] { environment_.openOmnibar(QStringLiteral(":audio ")); });
  column_->addWidget(browse_);
  // Must come after browse_ is in the column, because reload() inserts the list at the link's
  // index.
  reload();
}

// Both divisions drop the remainder, so part seconds are cut, not rounded: 3723900 ms gives 62
// minutes and 3723 - 3720 = 3 seconds, "62:03". Seconds are padded to two digits, minutes are not.
QString AudioTabView::durationText(qint64 durationMs) {
  const qint64 minutes = durationMs / 60000;
  const qint64 seconds = durationMs / 1000 - minutes * 60;
  return QString::number(minutes) + QLatin1Char(':') + QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
}

// Trimming makes a description of nothing but spaces count as empty, so the document's title is
// used for it too.
QString AudioTabView::sessionTitle(const LiveSessionSummary& session) {
  const QString description = session.intent ? session.intent->description.trimmed() : QString();
  return description.isEmpty() ? session.manifest.documentTitle : description;
}

void AudioTabView::followPhase() {
  const LiveModeStore* live = environment_.live;
  if (!live) return;
  const LiveModeStore::Phase phase = live->phase();
  const bool stoppedRecording = lastPhase_ == LiveModeStore::Phase::recording && phase == LiveModeStore::Phase::idle;
  // Stored on every notification, before the reload, so further changes while idle do not read the
  // list again. Preparing to idle does not read it either.
  lastPhase_ = phase;
  if (stoppedRecording) reload();
}

void AudioTabView::reload() {
  ++loads_;
  // One more than is shown: the session still recording is not a recent one, and leaves a gap.
  QList<LiveSessionSummary> sessions =
      environment_.recentLiveSessions ? environment_.recentLiveSessions(recentLimit + 1) : QList<LiveSessionSummary>();
  // With six read and one still recording, five remain to show; with none recording, the sixth is
  // cut off below.
  sessions.removeIf([](const LiveSessionSummary& session) {
    return session.manifest.status == LiveSessionManifest::Status::recording;
  });
  // The old list is deleted only when control returns to the event loop, so it leaves the layout
  // and is hidden at once to keep it from showing beside the new one. The pointer is cleared by
  // hand because it is a plain one and recentList() must answer null if no new list follows.
  if (recent_) {
    column_->removeWidget(recent_);
    recent_->hide();
    recent_->deleteLater();
    recent_ = nullptr;
  }
  // The rows are children of the old list and are destroyed with it, so their pointers must not
  // outlive this call.
  rows_.clear();
  if (sessions.isEmpty()) return;
  recent_ = new QWidget(this);
  recent_->setObjectName(QStringLiteral("recentLiveList"));
  auto* list = new QVBoxLayout(recent_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(5);
  list->addWidget(makeToneLabel(QStringLiteral("RECENT LIVE"), FontToken::ui9Bold(), Palette::mutedInk(),
                                "recentLiveTitle", recent_));
  // first() needs a count no larger than the list, hence the minimum: 6 sessions give 5 rows, 3
  // give 3.
  for (const LiveSessionSummary& session : sessions.first(std::min<qsizetype>(sessions.size(), recentLimit))) {
    PlainContentButton* row = recentRow(session, recent_);
    rows_ << row;
    list->addWidget(row);
  }
  // Under the live block, over the link.
  column_->insertWidget(column_->indexOf(browse_), recent_);
}

PlainContentButton* AudioTabView::recentRow(const LiveSessionSummary& session, QWidget* parent) {
  auto* row = new PlainContentButton(Qt::Horizontal, parent);
  row->setObjectName(QStringLiteral("recentLiveRow"));
  const QString title = sessionTitle(session);
  row->setText(title);
  row->setFixedHeight(42);
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->content()->setContentsMargins(8, 0, 8, 0);
  row->content()->setSpacing(8);
  row->content()->addWidget(
      new SymbolGlyph(QStringLiteral("waveform.circle"), FontToken::ui12(), QuizViewStyle::accent(), row));
  auto* texts = new QWidget(row);
  auto* textColumn = new QVBoxLayout(texts);
  textColumn->setContentsMargins(0, 0, 0, 0);
  textColumn->setSpacing(2);
  auto* titleLabel = new ElidedLabel(title, Qt::ElideRight, texts);
  titleLabel->setObjectName(QStringLiteral("recentLiveTitleText"));
  titleLabel->setFont(FontToken::ui11Semibold());
  titleLabel->setColor(Palette::ink());
  textColumn->addWidget(titleLabel);
  auto* details = new ElidedLabel(durationText(session.manifest.durationMs) + QStringLiteral(" · ") +
                                      DateFormatting::abbreviatedDateShortTime(session.manifest.startedAt),
                                  Qt::ElideRight, texts);
  details->setObjectName(QStringLiteral("recentLiveDetails"));
  details->setFont(FontToken::ui10());
  details->setColor(Palette::mutedInk());
  textColumn->addWidget(details);
  // The stretch gives the texts all the spare width, which pushes the play symbol to the trailing
  // edge; longer texts are elided.
  row->content()->addWidget(texts, 1);
  row->content()->addWidget(
      new SymbolGlyph(QStringLiteral("play.fill"), FontToken::ui9Semibold(), Palette::mutedInk(), row));
  PlainContentButton::Look look;
  look.fill = Palette::surface();
  look.fillOpacity = 0.72;
  look.cornerRadius = 6;
  row->setLook(look);
  // The folder is copied into the handler, since `session` refers to an element of reload()'s
  // local list, which is gone by the time of a click.
  connect(row, &QAbstractButton::clicked, this, [this, folder = session.folder] {
    if (environment_.liveActions.replay) environment_.liveActions.replay(folder);
  });
  return row;
}
