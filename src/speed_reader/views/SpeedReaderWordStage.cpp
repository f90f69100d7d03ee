#include "speed_reader/views/SpeedReaderWordStage.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/SpeedReaderStore.h"
#include "speed_reader/views/ClippedWordText.h"

#include <QPainter>
#include <QRadialGradient>

namespace {

// Radii of the stage's radial gradient: its first stop, and its last.
constexpr double stageGradientInner = 20;
constexpr double stageGradientOuter = 420;

}  // namespace

SpeedReaderWordStage::SpeedReaderWordStage(SpeedReaderSession* session, SpeedReaderStore* store, UIStore* ui,
                                           QWidget* parent)
    : QWidget(parent), session_(session), store_(store), ui_(ui) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  for (Store* source : std::initializer_list<Store*>{session, store, ui}) {
    if (source) connect(source, &Store::changed, this, qOverload<>(&QWidget::update));
  }
  if (session) connect(session, &Store::changed, this, &SpeedReaderWordStage::sessionChanged);
}

SpeedReaderWordStage::Inks SpeedReaderWordStage::inks(bool dark) {
  const QColor accent = Palette::accent();
  Inks inks;
  inks.guide = withAlpha(accent, 0.36);
  inks.tick = withAlpha(accent, 0.32);
  inks.focus = QColor::fromRgbF(0.96f, 0.65f, 0.14f, 1.0f);
  if (dark) {
    inks.base = QColor::fromRgbF(0, 0, 0, 0.92f);
    inks.gradientCentre = QColor(0, 0, 0, 0);
    inks.gradientMiddle = QColor::fromRgbF(0, 0, 0, 0.4f);
    inks.gradientEdge = QColor::fromRgbF(0, 0, 0, 0.62f);
    inks.word = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    inks.context = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.22f);
  } else {
    inks.base = colorFromHex(QStringLiteral("#efe6d6"));
    inks.gradientCentre = QColor::fromRgbF(1, 1, 1, 0.04f);
    inks.gradientMiddle = withAlpha(colorFromHex(QStringLiteral("#dbc7aa")), 0.24);
    inks.gradientEdge = withAlpha(colorFromHex(QStringLiteral("#cdb58f")), 0.38);
    inks.word = QColor::fromRgbF(0.30f, 0.24f, 0.15f, 0.88f);
    inks.context = QColor::fromRgbF(0.34f, 0.27f, 0.17f, 0.2f);
  }
  return inks;
}

void SpeedReaderWordStage::setCompletionContent(QWidget* content) {
  if (completion_ == content) return;
  if (completion_) completion_->deleteLater();
  completion_ = content;
  if (content) content->setParent(this);
  sessionChanged();
}

const SpeedReaderStageMetrics& SpeedReaderWordStage::metrics() const {
  const quint64 load = store_ ? store_->loadCount() : 0;
  const double baseSize = stageBaseFontSize(store_ ? store_->wpm() : SpeedReaderStore::defaultWpm);
  ColumnsCache& columns = columnsCache_;
  if (!columns.valid || columns.load != load || columns.baseSize != baseSize) {
    static const QList<SpeedReadWord> none;
    columns.columns = measureWordColumns(store_ ? store_->words() : none, baseSize);
    columns.load = load;
    columns.baseSize = baseSize;
    columns.valid = true;
    metricsCache_.valid = false;
  }
  MetricsCache& sizes = metricsCache_;
  if (!sizes.valid || sizes.width != width()) {
    sizes.metrics = stageMetrics(columns.columns, width());
    sizes.width = width();
    sizes.valid = true;
  }
  return sizes.metrics;
}

std::optional<SpeedReaderRowLayout> SpeedReaderWordStage::currentRow() const {
  if (!session_ || session_->completed()) return std::nullopt;
  const SpeedReadWord* unit = session_->currentUnit();
  if (!unit) return std::nullopt;
  return unitRowLayout(*unit, metrics());
}

void SpeedReaderWordStage::sessionChanged() {
  if (!completion_) return;
  const bool completed = session_ && session_->completed();
  if (completion_->isVisibleTo(this) != completed) completion_->setVisible(completed);
  if (completed) placeCompletionContent();
}

void SpeedReaderWordStage::placeCompletionContent() {
  if (!completion_) return;
  const QSize size = completion_->sizeHint().boundedTo(this->size());
  completion_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void SpeedReaderWordStage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCompletionContent();
}

void SpeedReaderWordStage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const Inks ink = inks(ui_ && ui_->isDarkMode());
  const QRectF stage(rect());
  const QPointF centre = stage.center();

  // The base fill, then the radial gradient over it.
  painter.fillRect(stage, ink.base);
  QRadialGradient gradient(centre, stageGradientOuter);
  gradient.setColorAt(stageGradientInner / stageGradientOuter, ink.gradientCentre);
  gradient.setColorAt((stageGradientInner + stageGradientOuter) / 2 / stageGradientOuter, ink.gradientMiddle);
  gradient.setColorAt(1, ink.gradientEdge);
  painter.fillRect(stage, gradient);

  // The focus guide and its tick, under a unit (none behind "Session Complete").
  if (!session_ || !session_->completed()) {
    painter.fillRect(QRectF(centre.x() - 0.5, centre.y() - 28, 1, 56), ink.guide);
    painter.fillRect(QRectF(centre.x() - 4.5, centre.y() - 0.5, 9, 1), ink.tick);
  }

  if (!session_) return;
  const SpeedReaderStageMetrics& m = metrics();
  const QList<SpeedReadWord>& units = session_->displayUnits();
  const qsizetype shown = units.isEmpty() ? -1 : std::clamp<qsizetype>(session_->index(), 0, units.size() - 1);

  // The completion content is a child widget; the row, and the context around it, show only while
  // the session runs.
  const std::optional<SpeedReaderRowLayout> row = currentRow();
  if (!row) return;
  const SpeedReadWord& unit = units[shown];

  // The previous and the next unit, faint, beside the unit shown and never over it.
  const QFont context = serifFont(m.contextFontSize, false);
  const SpeedReaderContextFrames frames = stageContextFrames(unit, *row, m, stage);
  if (shown > 0 && frames.previous) {
    drawClippedWordText(painter, *frames.previous, units[shown - 1].raw, context, ink.context, Qt::AlignRight);
  }
  if (shown + 1 < units.size() && frames.next) {
    drawClippedWordText(painter, *frames.next, units[shown + 1].raw, context, ink.context, Qt::AlignLeft);
  }

  const double top = centre.y() - row->rowHeight / 2;
  painter.save();
  painter.setClipRect(QRectF(centre.x() - m.available / 2, top, m.available, row->rowHeight), Qt::IntersectClip);
  const QFont regular = serifFont(row->fontSize, false);
  const double focusLeft = centre.x() - row->focusCell / 2;
  drawClippedWordText(painter, QRectF(focusLeft - m.inset - m.side, top, m.side, row->rowHeight), unit.prefix, regular,
                      ink.word, Qt::AlignRight);
  drawClippedWordText(painter, QRectF(focusLeft, top, row->focusCell, row->rowHeight), unit.focus,
                      serifFont(row->fontSize, true), ink.focus, Qt::AlignHCenter);
  drawClippedWordText(painter, QRectF(focusLeft + row->focusCell + m.inset, top, m.side, row->rowHeight), unit.suffix,
                      regular, ink.word, Qt::AlignLeft);
  painter.restore();
}
