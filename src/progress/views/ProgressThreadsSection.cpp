#include "progress/views/ProgressThreadsSection.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/AccentTileLabel.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "platform/DateFormatting.h"
#include "progress/ProgressController.h"
#include "progress/ThreadSearch.h"
#include "progress/views/ProgressCardGround.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/views/FindFieldFrame.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int threadCardExpandSide = 28;

// The card's expand button: the symbol on a dark 28-point tile.
class ThreadExpandButton : public TarnwickPlainButton {
 public:
  explicit ThreadExpandButton(QWidget* parent) : TarnwickPlainButton(QString(), parent) {
    setObjectName(QStringLiteral("expandButton"));
    setSymbol(QStringLiteral("arrow.up.left.and.arrow.down.right"));
    setFont(FontToken::ui11Semibold());
    setForeground(Palette::mutedInk());
    setFixedSize(threadCardExpandSide, threadCardExpandSide);
    setToolTip(QStringLiteral("Open expanded thread"));
    setAccessibleName(QStringLiteral("Expand passage thread"));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath tile;
      tile.addRoundedRect(QRectF(rect()), 6, 6);
      painter.fillPath(tile, QColor(0, 0, 0, 41));
    }
    TarnwickPlainButton::paintEvent(event);
  }
};

}  // namespace

ProgressThreadCard::ProgressThreadCard(AppState& state, const PassageThread& thread, qsizetype commentCount,
                                       QWidget* parent)
    : QWidget(parent), thread_(thread) {
  setObjectName(QStringLiteral("threadCard"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 7, 8, 7);
  row->setSpacing(6);

  open_ = new PlainContentButton(Qt::Vertical, this);
  open_->setObjectName(QStringLiteral("openButton"));
  open_->content()->setSpacing(5);
  auto* facts = new QHBoxLayout;
  facts->setSpacing(6);
  badge_ = new AccentTileLabel(QStringLiteral("p.") + QString::number(thread.pageIndex + 1), FontToken::mono9Semibold(),
                               3, QMargins(5, 2, 5, 2), open_);
  badge_->setObjectName(QStringLiteral("pageBadge"));
  facts->addWidget(badge_);
  count_ = makeToneLabel(ThreadSearch::commentCountText(commentCount), FontToken::ui10(), Palette::mutedInk(),
                         "commentCount", open_);
  facts->addWidget(count_);
  facts->addStretch(1);
  date_ = makeToneLabel(DateFormatting::abbreviatedDateShortTime(thread.createdAt), FontToken::ui10(),
                        Palette::mutedInk(), "date", open_);
  facts->addWidget(date_);
  open_->content()->addLayout(facts);
  quote_ = new ClampedTextLabel(ThreadSearch::quotePreview(thread.quote), 2, Palette::ink(), open_);
  quote_->setObjectName(QStringLiteral("quote"));
  quote_->setFont(FontToken::ui12());
  open_->content()->addWidget(quote_);
  // Its height follows the quote's lines at the width it gets.
  QSizePolicy openPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  openPolicy.setHeightForWidth(true);
  open_->setSizePolicy(openPolicy);
  row->addWidget(open_, 1);

  QPointer<AppState> weak(&state);
  const QString id = thread.id;
  const bool active = !thread.isArchived();
  connect(open_, &QAbstractButton::clicked, this,
          [weak, id, quote = thread.quote, pageIndex = thread.pageIndex, active] {
            if (!weak) return;
    // The passage itself, found by its text and marked, not only the top of its page.
            weak->showSourcePassage(quote, pageIndex);
            if (active) {
              weak->passageThreadController->openThread(id, *weak->passageThreads, false);
            } else {
      // An archived thread has no card in the margin: it shows in the expanded view, to be read.
              weak->ui->expandPassageThread(id);
            }
          });
  if (active) {
    expand_ = new ThreadExpandButton(this);
    connect(expand_, &QAbstractButton::clicked, this, [weak, id] {
      if (weak) weak->ui->expandPassageThread(id);
    });
    row->addWidget(expand_, 0, Qt::AlignVCenter);
  }
}

void ProgressThreadCard::paintEvent(QPaintEvent*) { paintProgressCardGround(*this); }

ProgressThreadsSection::ProgressThreadsSection(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("threadsSection"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  FindFieldFrame::Look look{Palette::surface(), 1, Palette::hairline(), 1, 7, Palette::ink()};
  auto* bar = new FindFieldFrame(QStringLiteral("Search comments and passages…"), FontToken::ui12(), look, this);
  bar->setObjectName(QStringLiteral("searchBar"));
  bar->setFixedHeight(30);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(9, 0, 9, 0);
  barLayout->setSpacing(7);
  barLayout->addWidget(new SymbolGlyph(QStringLiteral("magnifyingglass"), FontToken::ui10(), Palette::mutedInk(), bar));
  search_ = bar->field();
  search_->setObjectName(QStringLiteral("searchField"));
  barLayout->addWidget(search_, 1);
  auto* clear = new TarnwickPlainButton(QString(), bar);
  clear->setObjectName(QStringLiteral("clearSearch"));
  clear->setSymbol(QStringLiteral("xmark.circle.fill"));
  clear->setForeground(Palette::mutedInk());
  clear->setFont(FontToken::ui12());
  clear->setAccessibleName(QStringLiteral("Clear comment search"));
  clear_ = clear;
  barLayout->addWidget(clear_);
  layout->addWidget(bar);

  auto* header = new QHBoxLayout;
  header->addWidget(
      makeToneLabel(QStringLiteral("THREADS"), FontToken::ui10Semibold(), Palette::mutedInk(), "threadsHeader", this));
  header->addStretch(1);
  auto* toggle = new TarnwickPlainButton(QStringLiteral("Show Archived"), this);
  toggle->setObjectName(QStringLiteral("archiveSwitch"));
  toggle->setFont(FontToken::ui10Semibold());
  toggle->setForeground(DynamicColor{Palette::accent(), Palette::accent()});
  switch_ = toggle;
  header->addWidget(switch_);
  layout->addLayout(header);

  empty_ = makeToneLabel({}, FontToken::ui12(), Palette::mutedInk(), "emptyText", this, true);
  layout->addWidget(empty_);
  list_ = new QVBoxLayout;
  list_->setSpacing(8);
  layout->addLayout(list_);
  // A host taller than the list leaves the room below the cards.
  layout->addStretch(1);

  PassageThreadStore* threads = state.passageThreads.get();
  connect(search_, &QLineEdit::textEdited, threads, &PassageThreadStore::setSearchQuery);
  connect(clear_, &QAbstractButton::clicked, threads, [threads] { threads->setSearchQuery(QString()); });
  connect(switch_, &QAbstractButton::clicked, this, [this] {
    showArchived_ = !showArchived_;
    rebuild();
  });
  connect(threads, &Store::changed, this, &ProgressThreadsSection::rebuild);
  connect(state.documents.get(), &Store::changed, this, &ProgressThreadsSection::rebuild);
  rebuild();
}

void ProgressThreadsSection::rebuild() {
  // Reading a thread's comments fills the store's cache, which announces a change: that change
  // asks for nothing this rebuild is not doing already.
  if (rebuilding_) return;
  rebuilding_ = true;
  PassageThreadStore& store = *state_.passageThreads;
  const QString query = store.searchQuery();
  if (search_->text() != query) search_->setText(query);
  clear_->setVisible(!query.isEmpty());
  switch_->setText(showArchived_ ? QStringLiteral("Show Active") : QStringLiteral("Show Archived"));

  const QString current = state_.documents->currentDocumentId();
  const std::optional<QString> documentId = current.isEmpty() ? std::nullopt : std::optional<QString>(current);
  const Database& database = state_.database();
  const QList<PassageThread> threads = ThreadSearch::shownThreads(
      store.threads(), [&] { return ProgressController::archivedThreads(documentId, database); }, query, showArchived_,
      [&](const PassageThread& thread) { return database.passageThreadComments(thread.id, true); });
  QList<Shown> shown;
  for (const PassageThread& thread : threads) {
    shown << Shown{thread, state_.passageThreadController->comments(thread.id, store).size()};
  }

  empty_->setText(ThreadSearch::emptyListText(query, showArchived_));
  empty_->setVisible(shown.isEmpty());
  if (shown != shown_) {
    // Cards go on a later turn: the card clicked may be the one being replaced.
    for (ProgressThreadCard* card : std::as_const(cards_)) {
      card->hide();
      card->deleteLater();
    }
    cards_.clear();
    for (const Shown& entry : shown) {
      auto* card = new ProgressThreadCard(state_, entry.thread, entry.commentCount, this);
      list_->addWidget(card);
      cards_ << card;
    }
    shown_ = shown;
  }
  rebuilding_ = false;
}
