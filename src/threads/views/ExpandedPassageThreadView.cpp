#include "threads/views/ExpandedPassageThreadView.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/EmptyStateView.h"
#include "app/views/controls/SoftShadow.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/views/PassageThreadCardView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ExpandedPassageThreadView::ExpandedPassageThreadView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(&state) {
  setObjectName(QStringLiteral("expandedPassageThread"));
  setAttribute(Qt::WA_TranslucentBackground);
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("expandedThreadPanel"));
  new QVBoxLayout(panel_);
  panel_->layout()->setContentsMargins(0, 0, 0, 0);
  panel_->layout()->setSpacing(0);
  connect(state.ui.get(), &UIStore::changed, this, &ExpandedPassageThreadView::sync);
  connect(state.passageThreads.get(), &Store::changed, this, &ExpandedPassageThreadView::sync);
  sync();
}

void ExpandedPassageThreadView::sync() {
  if (!state_) return;
  const std::optional<QString> id = state_->ui->expandedPassageThreadId();
  std::optional<PassageThread> thread;
  for (const PassageThread& candidate : state_->passageThreads->threads()) {
    if (id && candidate.id == *id) thread = candidate;
  }
  // An archived thread of the shown document, opened from the threads list to be read; read
  // from the database once.
  if (id && !thread) {
    if (!archived_ || archived_->id != *id) {
      archived_.reset();
      for (const PassageThread& candidate :
           state_->database().passageThreads(state_->documents->currentDocumentId(), std::nullopt, true)) {
        if (candidate.id == *id && candidate.isArchived()) archived_ = candidate;
      }
    }
    thread = archived_;
  }
  const std::optional<QString> shown = thread ? std::optional<QString>(thread->id) : std::nullopt;
  if (built_ && shown == shownId_) {
    if (thread && subtitle_) {
      const qsizetype count = state_->passageThreadController->comments(thread->id, *state_->passageThreads).size();
      subtitle_->setText(QStringLiteral("p. %1 · %2 messages").arg(qint64(thread->pageIndex) + 1).arg(count));
    }
    return;
  }
  built_ = true;
  shownId_ = shown;
  QLayout* layout = panel_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  card_ = nullptr;
  unavailable_ = nullptr;
  subtitle_ = nullptr;
  if (!thread) {
    unavailable_ = new EmptyStateView(QStringLiteral("Thread unavailable"), QStringLiteral("text.bubble"),
                                      QStringLiteral("This passage thread is no longer available."), panel_);
    layout->addWidget(unavailable_);
    return;
  }

  auto* header = new QWidget(panel_);
  header->setObjectName(QStringLiteral("expandedThreadHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(22, 15, 22, 15);
  row->setSpacing(14);
  const DynamicColor accent{Palette::accent(), Palette::accent()};
  row->addWidget(new SymbolGlyph(QStringLiteral("text.bubble.fill"), FontToken::ui15(), accent, header), 0,
                 Qt::AlignVCenter);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  titles->addWidget(makeToneLabel(QStringLiteral("Passage thread"), serifFont(18, true), Palette::ink(),
                                  "expandedThreadTitle", header));
  subtitle_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "expandedThreadSubtitle", header);
  titles->addWidget(subtitle_);
  row->addLayout(titles, 1);
  auto* collapseButton = new TarnwickPlainButton(QStringLiteral("Collapse"), header);
  collapseButton->setObjectName(QStringLiteral("collapseThread"));
  collapseButton->setSymbol(QStringLiteral("arrow.down.right.and.arrow.up.left"));
  collapseButton->setFont(FontToken::ui11Semibold());
  collapseButton->setForeground(Palette::mutedInk());
  collapseButton->setToolTip(QStringLiteral("Return to the passage card (Esc)"));
  connect(collapseButton, &QAbstractButton::clicked, this, &ExpandedPassageThreadView::collapse);
  row->addWidget(collapseButton, 0, Qt::AlignVCenter);
  layout->addWidget(header);
  layout->addWidget(new DividerLine(Qt::Horizontal, 1, panel_));
  card_ = new PassageThreadCardView(
      *state_, *thread, PassageThreadCardView::Presentation::expanded,
      [self = QPointer<ExpandedPassageThreadView>(this)] {
        if (self) self->collapse();
      },
      panel_);
  layout->addWidget(card_);
  const qsizetype count = state_->passageThreadController->comments(thread->id, *state_->passageThreads).size();
  subtitle_->setText(QStringLiteral("p. %1 · %2 messages").arg(qint64(thread->pageIndex) + 1).arg(count));
}

QString ExpandedPassageThreadView::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

void ExpandedPassageThreadView::collapse() {
  if (state_) state_->ui->collapsePassageThread();
}

QRect ExpandedPassageThreadView::panelRect() const {
  const QMargins room = SoftShadow::margins(shadowBlur, QPointF(0, shadowDrop));
  const QRect area = rect().marginsRemoved(room);
  const QSize size(std::min(area.width(), maximumWidth), std::min(area.height(), maximumHeight));
  return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
               size.width(), size.height());
}

void ExpandedPassageThreadView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QRect inner = panelRect();
  panel_->setGeometry(inner);
  // The card's square corners stay inside the panel's rounded ones.
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), cornerRadius, cornerRadius);
  panel_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void ExpandedPassageThreadView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF panel = panelRect();
  SoftShadow::paint(painter, panel, cornerRadius, withOpacity(QColor(Qt::black), shadowOpacity), shadowBlur,
                    QPointF(0, shadowDrop));
  QPainterPath shape;
  shape.addRoundedRect(panel, cornerRadius, cornerRadius);
  painter.fillPath(shape, Palette::canvas().current());
}
