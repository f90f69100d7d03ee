#include "live/views/LiveExpandedPanelOverlay.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/AppearanceColour.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/SoftShadow.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "live/LiveModeStore.h"
#include "live/views/LivePanelView.h"
#include "live/views/LiveTranscriptHeader.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int overlayControlPadding = 8;
constexpr double overlayControlRadius = 6;

const DynamicColor& overlayAccent() {
  static const DynamicColor accent{Palette::accent(), Palette::accent()};
  return accent;
}

// A header control: its label on the raised surface, clipped to a rounded rectangle, or bare.
class LiveOverlayControl : public TarnwickPlainButton {
 public:
  LiveOverlayControl(const char* name, const QFont& font, bool filled, QWidget* parent)
      : TarnwickPlainButton(QString(), parent), filled_(filled) {
    setObjectName(QString::fromLatin1(name));
    setFont(font);
  }

 protected:
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    if (filled_) {
      QPainterPath shape;
      shape.addRoundedRect(QRectF(this->rect()), overlayControlRadius, overlayControlRadius);
      painter.fillPath(shape, Palette::surface().current());
    }
    TarnwickPlainButton::paintLabel(painter, rect);
  }

 private:
  bool filled_;
};

// A control whose label is a symbol and a word, 8 from either side, 28 tall.
TarnwickPlainButton* makeOverlayWordControl(const char* name, QWidget* parent) {
  auto* control = new LiveOverlayControl(name, FontToken::ui10Semibold(), true, parent);
  control->setPadding(QMargins(overlayControlPadding, 0, overlayControlPadding, 0));
  control->setFixedHeight(LiveExpandedPanelOverlay::controlSide);
  return control;
}

// A control whose label is a symbol alone, in a 28 by 28 square that is all hit area.
TarnwickPlainButton* makeOverlaySymbolControl(const char* name, const QString& symbol, const QFont& font, bool filled,
                                              QWidget* parent) {
  auto* control = new LiveOverlayControl(name, font, filled, parent);
  control->setSymbol(symbol);
  control->setFixedSize(LiveExpandedPanelOverlay::controlSide, LiveExpandedPanelOverlay::controlSide);
  return control;
}

void setOverlayHelp(QWidget* widget, const QString& help) {
  widget->setToolTip(help);
  widget->setAccessibleName(help);
}
}  // namespace

LiveExpandedPanelOverlay::LiveExpandedPanelOverlay(LiveModeStore& store, LivePanelActions actions, bool reviewOnly,
                                                   Clock& clock, QWidget* parent)
    : QWidget(parent), store_(&store), actions_(std::move(actions)), reviewOnly_(reviewOnly), clock_(clock) {
  setObjectName(reviewOnly_ ? QStringLiteral("liveReviewOverlay") : QStringLiteral("liveExpandedOverlay"));
  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("liveCard"));
  auto* stack = new QVBoxLayout(card_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(makeHeader(card_));
  stack->addWidget(new DividerLine(Qt::Horizontal, 1, card_));
  panel_ = new LivePanelView(store, actions_, true, reviewOnly_, false, clock_, card_);
  stack->addWidget(panel_, 1);

  connect(&store, &Store::changed, this, &LiveExpandedPanelOverlay::refresh);
  refresh();
}

LiveExpandedPanelOverlay::~LiveExpandedPanelOverlay() {
  if (!dismissed_) saveDraft();
}

QWidget* LiveExpandedPanelOverlay::makeHeader(QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("liveOverlayHeader"));
  header->setFixedHeight(headerHeight);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(8);

  icon_ = new SymbolGlyph(
      reviewOnly_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("dot.radiowaves.left.and.right"),
      FontToken::ui14Semibold(), overlayAccent(), header);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  if (reviewOnly_) {
    titleField_ = new QLineEdit(header);
    titleField_->setObjectName(QStringLiteral("reviewTitle"));
    titleField_->setPlaceholderText(QStringLiteral("Recording title"));
    titleField_->setFont(FontToken::ui13Semibold());
    titleField_->setFrame(false);
    titleField_->setMaximumWidth(titleMaximumWidth);
    // Plain text on the card, in the ink of the appearance in effect.
    titleField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    followAppearance(titleField_, QPalette::Text, Palette::ink());
    followAppearance(titleField_, QPalette::PlaceholderText, Palette::mutedInk());
    // Only typing makes the draft the user's; a title filled in from the session is not.
    connect(titleField_, &QLineEdit::textEdited, this, [this](const QString& text) {
      draft_ = text;
      draftEdited_ = true;
    });
    connect(titleField_, &QLineEdit::returnPressed, this, &LiveExpandedPanelOverlay::saveDraft);
    // Wide up to its limit before the space after the time takes the rest.
    row->addWidget(titleField_, 3, Qt::AlignVCenter);
  } else {
    title_ = makeToneLabel(QString(), FontToken::ui13Semibold(), Palette::ink(), "liveTitle", header);
    row->addWidget(title_, 0, Qt::AlignVCenter);
  }
  time_ = makeToneLabel(QString(), FontToken::make(11, QFont::Medium, FontToken::Design::monospaced),
                        Palette::mutedInk(), "headerTime", header);
  row->addWidget(time_, 0, Qt::AlignVCenter);
  row->addStretch(1);

  if (reviewOnly_) {
    badge_ = new QWidget(header);
    badge_->setObjectName(QStringLiteral("elapsedBadge"));
    auto* badgeRow = new QHBoxLayout(badge_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(new SymbolGlyph(QStringLiteral("record.circle.fill"), FontToken::mono10Semibold(),
                                        Palette::systemRed(), badge_),
                        0, Qt::AlignVCenter);
    badgeTime_ = makeToneLabel(QString(), FontToken::mono10Semibold(), Palette::systemRed(), "badgeTime", badge_);
    badgeRow->addWidget(badgeTime_, 0, Qt::AlignVCenter);
    setOverlayHelp(badge_, QStringLiteral("Live recording continues while you review this session"));
    row->addWidget(badge_, 0, Qt::AlignVCenter);

    record_ = makeOverlayWordControl("recordLive", header);
    record_->setSymbol(QStringLiteral("mic.fill"));
    record_->setText(QStringLiteral("Record live"));
    record_->setForeground(overlayAccent());
    setOverlayHelp(record_, QStringLiteral("Start a live recording while keeping this review open"));
    connect(record_, &QAbstractButton::clicked, this, [this] {
      if (actions_.start) actions_.start();
    });
    row->addWidget(record_, 0, Qt::AlignVCenter);
  } else {
    stop_ = makeOverlaySymbolControl("stopLive", QStringLiteral("stop.fill"), FontToken::ui10Semibold(), true, header);
    stop_->setForeground(Palette::systemRed());
    setOverlayHelp(stop_, QStringLiteral("Stop Live Mode and save this recording to the Audio panel"));
    connect(stop_, &QAbstractButton::clicked, this, [this] {
      if (actions_.stop) actions_.stop();
    });
    row->addWidget(stop_, 0, Qt::AlignVCenter);

    stopping_ = new QWidget(header);
    stopping_->setObjectName(QStringLiteral("stoppingSpinner"));
    stopping_->setFixedSize(controlSide, controlSide);
    auto* centre = new QHBoxLayout(stopping_);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new ActivitySpinner(16, Palette::mutedInk().current(), stopping_), 0, Qt::AlignCenter);
    setOverlayHelp(stopping_, QStringLiteral("Stopping Live Mode and saving this recording"));
    row->addWidget(stopping_, 0, Qt::AlignVCenter);
  }

  copy_ = makeOverlayWordControl("copyLiveTranscript", header);
  setOverlayHelp(copy_, QStringLiteral("Copy transcript with timestamps"));
  connect(copy_, &QAbstractButton::clicked, this, &LiveExpandedPanelOverlay::copyTranscript);
  row->addWidget(copy_, 0, Qt::AlignVCenter);

  reveal_ =
      makeOverlaySymbolControl("revealLiveFolder", QStringLiteral("folder"), FontToken::ui12Semibold(), false, header);
  reveal_->setForeground(Palette::mutedInk());
  setOverlayHelp(reveal_, QStringLiteral("Reveal Live session folder in File Manager"));
  connect(reveal_, &QAbstractButton::clicked, this, [this] {
    if (actions_.revealSessionsFolder) actions_.revealSessionsFolder();
  });
  row->addWidget(reveal_, 0, Qt::AlignVCenter);

  close_ =
      makeOverlaySymbolControl("closeLiveOverlay", QStringLiteral("xmark"), FontToken::ui12Semibold(), true, header);
  close_->setForeground(Palette::mutedInk());
  setOverlayHelp(close_,
                 reviewOnly_ ? QStringLiteral("Close recording review") : QStringLiteral("Close expanded Live Mode"));
  connect(close_, &QAbstractButton::clicked, this, &LiveExpandedPanelOverlay::dismiss);
  row->addWidget(close_, 0, Qt::AlignVCenter);
  return header;
}

QSize LiveExpandedPanelOverlay::cardSize(const QSize& area) {
  return QSize(std::min(std::max(area.width() - cardInset, minimumCardWidth), maximumCardWidth),
               std::min(std::max(area.height() - cardInset, minimumCardHeight), maximumCardHeight));
}

QRect LiveExpandedPanelOverlay::cardRect() const {
  const QSize card = cardSize(size());
  return QRect((width() - card.width()) / 2, (height() - card.height()) / 2, card.width(), card.height());
}

QSize LiveExpandedPanelOverlay::sizeHint() const {
  return QSize(maximumCardWidth + cardInset, maximumCardHeight + cardInset);
}

bool LiveExpandedPanelOverlay::isPresented() const {
  if (!store_) return false;
  return reviewOnly_ ? store_->reviewPresented() : store_->expanded();
}

void LiveExpandedPanelOverlay::refresh() {
  if (!store_) return;
  const LiveModeStore& store = *store_;
  const bool running = store.isRunning();
  icon_->setColor(running ? Palette::systemRed() : overlayAccent());
  if (reviewOnly_) {
    refillDraft();
    time_->setText(store.replayDurationText());
    badge_->setVisible(running);
    badgeTime_->setText(store.elapsedText());
    record_->setVisible(!running);
  } else {
    title_->setText(store.isStopping() ? QStringLiteral("Stopping and saving…")
                    : running          ? QStringLiteral("Recording now")
                                       : QStringLiteral("New Live session"));
    time_->setText(store.elapsedText());
    stop_->setVisible(running && !store.isStopping());
    stopping_->setVisible(running && store.isStopping());
  }
  copy_->setSymbol(transcriptCopied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
  copy_->setText(transcriptCopied_ ? QStringLiteral("Copied") : QStringLiteral("Copy transcript"));
  copy_->setForeground(transcriptCopied_ ? overlayAccent() : Palette::mutedInk());

  // Closed by its control, its backdrop or from elsewhere: the review's edit is kept once.
  if (!dismissed_ && !isPresented()) {
    dismissed_ = true;
    saveDraft();
  }
}

void LiveExpandedPanelOverlay::refillDraft() {
  const std::optional<LoadedLiveSession>& session = store_->replaySession();
  const std::optional<QString> loaded =
      session ? std::optional<QString>(session->folder.toString()) : std::optional<QString>();
  if (loaded == draftSession_) return;
  draftSession_ = loaded;
  draftEdited_ = false;
  if (!session) {
    draft_.clear();
  } else if (session->intent) {
    // The session's own name, even an empty one, before the document it was recorded over.
    draft_ = session->intent->description;
  } else {
    draft_ = session->manifest.documentTitle;
  }
  titleField_->setText(draft_);
}

void LiveExpandedPanelOverlay::saveDraft() {
  if (!reviewOnly_ || !store_ || !draftEdited_) return;
  const std::optional<LoadedLiveSession>& session = store_->replaySession();
  if (!session || !draftSession_ || *draftSession_ != session->folder.toString()) return;
  if (actions_.renameReplaySession) actions_.renameReplaySession(draft_);
}

void LiveExpandedPanelOverlay::copyTranscript() {
  if (!store_ || !LiveTranscriptHeader::copyToClipboard(*store_, reviewOnly_)) return;
  transcriptCopied_ = true;
  refresh();
  // No token: whichever copy's wait ends first takes the check mark away.
  clock_.schedule(copiedDuration, this, [this] {
    transcriptCopied_ = false;
    refresh();
  });
}

void LiveExpandedPanelOverlay::dismiss() {
  if (!store_) return;
  if (reviewOnly_) {
    store_->setReviewPresented(false);
  } else {
    store_->setExpanded(false);
  }
}

void LiveExpandedPanelOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  card_->setGeometry(cardRect());
}

void LiveExpandedPanelOverlay::mousePressEvent(QMouseEvent* event) {
  // Taken either way: nothing under the card or its backdrop reacts while it is up.
  event->accept();
  if (event->button() == Qt::LeftButton && !cardRect().contains(event->position().toPoint())) dismiss();
}

void LiveExpandedPanelOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), withAlpha(QColor(Qt::black), backdropOpacity));
  const QRectF card = QRectF(cardRect());
  SoftShadow::paint(painter, card, cardRadius, withAlpha(QColor(Qt::black), shadowOpacity), shadowBlur,
                    QPointF(0, shadowDrop));
  painter.setBrush(withOpacity(Palette::canvas().current(), cardOpacity));
  painter.setPen(QPen(Palette::hairline().current(), 1));
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
}
