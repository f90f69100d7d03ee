/*
 * Lays out one transcript line and restyles it in place as its state changes. Child widgets show
 * the time and the words, while the row itself paints the background and the rule beneath them.
 * The ink colour is written into the HTML that showText builds, so new words or ink go through
 * showText, and a change of painted state through update. Whether the row is live is fixed at
 * construction and decides if timestamp_ exists.
 */
#include "live/views/LiveTranscriptRow.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"
#include "live/records/LiveClockText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The red dot and "LIVE" of the line still being transcribed.
QWidget* makeTranscriptRowLiveMarker(QWidget* parent) {
  auto* marker = new QWidget(parent);
  marker->setObjectName(QStringLiteral("liveMarker"));
  auto* layout = new QHBoxLayout(marker);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  auto* dot = new QWidget(marker);
  dot->setFixedSize(5, 5);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(Palette::systemRed().current().name()));
  layout->addWidget(dot, 0, Qt::AlignVCenter);
  QFont font = FontToken::make(8, QFont::Bold);
  layout->addWidget(makeToneLabel(QStringLiteral("LIVE"), font, Palette::systemRed(), "liveText", marker), 0,
                    Qt::AlignVCenter);
  return marker;
}
}  // namespace

LiveTranscriptRow::LiveTranscriptRow(qint64 timestampMs, const QString& text, bool isActive, bool isLive,
                                     bool alternate, QWidget* parent)
    : QWidget(parent),
      timestampMs_(timestampMs),
      text_(text),
      isActive_(isActive),
      isLive_(isLive),
      alternate_(alternate) {
  setObjectName(QStringLiteral("transcriptRow"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(padding, padding, padding, padding);
  // The rule is painted in the gap between the column and the text.
  layout->setSpacing(0);

  auto* column = new QWidget(this);
  column->setFixedWidth(timestampWidth);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(4);
  if (isLive_) {
    columnLayout->addWidget(makeTranscriptRowLiveMarker(column), 0, Qt::AlignRight | Qt::AlignTop);
  } else {
    timestamp_ = makeToneLabel(
        liveClockText(timestampMs_), FontToken::make(9.5, QFont::Medium, FontToken::Design::monospaced),
        isActive_ ? DynamicColor{Palette::accent(), Palette::accent()} : Palette::mutedInk(), "timestamp", column);
    columnLayout->addWidget(timestamp_, 0, Qt::AlignRight | Qt::AlignTop);
  }
  // Keeps the time or marker level with the first line when the text wraps over several.
  columnLayout->addStretch(1);
  layout->addWidget(column);
  // 9 before the rule, 2 for the rule at its widest and 9 after it: 20 in all. The gap is the same
  // for the 1-wide idle rule, so the text does not shift when the row becomes active.
  layout->addSpacing(spacing * 2 + 2);

  body_ = new QLabel(this);
  body_->setObjectName(QStringLiteral("text"));
  body_->setFont(FontToken::ui12());
  body_->setTextFormat(Qt::RichText);
  body_->setWordWrap(true);
  body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  body_->setTextInteractionFlags(isLive_ ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
  if (!isLive_) body_->setCursor(Qt::IBeamCursor);
  layout->addWidget(body_, 1);
  // Must come after the font is set, as showText measures body_'s font for the line height.
  showText();
}

void LiveTranscriptRow::setTimestampMs(qint64 ms) {
  if (ms == timestampMs_) return;
  timestampMs_ = ms;
  // A live row has no time label, but the new value is still kept for timestampMs().
  if (timestamp_) timestamp_->setText(liveClockText(ms));
}

void LiveTranscriptRow::setText(const QString& text) {
  // The section calls this for every kept row on each refresh; returning early spares unchanged
  // rows a new layout and keeps the user's text selection.
  if (text == text_) return;
  text_ = text;
  showText();
}

void LiveTranscriptRow::setActive(bool active) {
  if (active == isActive_) return;
  isActive_ = active;
  if (timestamp_)
    timestamp_->setColor(isActive_ ? DynamicColor{Palette::accent(), Palette::accent()} : Palette::mutedInk());
  // The ink is part of the label's HTML and has to be rebuilt; the background and rule are read
  // afresh by the repaint that update() asks for.
  showText();
  update();
}

void LiveTranscriptRow::setAlternate(bool alternate) {
  if (alternate == alternate_) return;
  alternate_ = alternate;
  update();
}

// Active wins over striped, so a highlighted row looks the same at any position in the list.
std::optional<QColor> LiveTranscriptRow::background() const {
  if (isActive_) return withOpacity(Palette::accent(), activeBackgroundOpacity);
  if (alternate_) return withOpacity(Palette::surface().current(), alternateBackgroundOpacity);
  return std::nullopt;
}

QColor LiveTranscriptRow::ruleColor() const {
  return isActive_ ? Palette::accent() : withOpacity(Palette::hairline().current(), idleRuleOpacity);
}

void LiveTranscriptRow::showText() {
  // Rich text only for the line spacing: the words themselves are escaped and shown as they are.
  const QColor ink = isActive_ ? Palette::ink().current() : withOpacity(Palette::ink().current(), idleTextOpacity);
  const int lineHeight = QFontMetrics(body_->font()).lineSpacing() + lineSpacing;
  const QString colour =
      QStringLiteral("rgba(%1, %2, %3, %4)").arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(ink.alpha());
  // The colour and the words go in with one arg call, so a "%2" spoken or typed in the transcript
  // is not taken for a placeholder. pre-wrap keeps line breaks and runs of spaces, which HTML
  // would otherwise fold into one.
  body_->setText(QStringLiteral("<div style=\"white-space: pre-wrap; line-height: %1px; color: %2;\">%3</div>")
                     .arg(lineHeight)
                     .arg(colour, text_.toHtmlEscaped()));
}

void LiveTranscriptRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (const auto fill = background()) painter.fillRect(rect(), *fill);
  // 7 + 42 + 9 puts the rule at x = 58. In a row 40 high it starts at y = 7 and is 26 tall.
  const int x = padding + timestampWidth + spacing;
  painter.fillRect(QRect(x, padding, ruleWidth(), height() - 2 * padding), ruleColor());
}

// Needed because the label's HTML holds fixed colour numbers, which a new palette would not alter.
void LiveTranscriptRow::changeEvent(QEvent* event) {
  // The ink follows a switch of appearance.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) showText();
  QWidget::changeEvent(event);
}
