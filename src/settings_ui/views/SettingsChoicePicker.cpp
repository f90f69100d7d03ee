#include "settings_ui/views/SettingsChoicePicker.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ProgressTransition.h"
#include "platform/Symbols.h"
#include "platform/desktop/ReduceMotion.h"
#include "settings_ui/views/SettingsAccessible.h"
#include "settings_ui/views/SettingsPaint.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr int choiceTileSpacing = 7;
constexpr int compactHorizontalPadding = 10;
constexpr int cardHorizontalPadding = 11;
constexpr int cardVerticalPadding = 9;

// A symbol's square for its font: a little taller than the letters, as a symbol font draws it.
int choiceSymbolSide(const QFont& font) { return int(std::lround(QFontInfo(font).pixelSize() * 1.2)); }

const QFont& choiceIconFont(bool card) { return card ? FontToken::ui13Semibold() : FontToken::ui12Semibold(); }
const QFont& choiceTitleFont(bool card) { return card ? FontToken::ui12Semibold() : FontToken::ui11Semibold(); }
}  // namespace

TarnwickSettingsChoicePicker::TarnwickSettingsChoicePicker(SettingsBinding<QString> selection,
                                                           QList<SettingsChoice> choices, Presentation presentation,
                                                           QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)), presentation_(presentation) {
  setObjectName(QStringLiteral("settingsChoicePicker"));
  setAccessibleName(QStringLiteral("Choices"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(padding, padding, padding, padding);
  row->setSpacing(spacing);
  for (SettingsChoice& choice : choices) {
    auto* tile = new TarnwickSettingsChoiceTile(std::move(choice), presentation, this);
    const QString id = tile->choice().id;
    connect(tile, &QAbstractButton::clicked, this, [this, id] { choose(id); });
    row->addWidget(tile, 1, Qt::AlignVCenter);
    tiles_.append(tile);
  }
  if (selection_.store) connect(selection_.store.data(), &Store::changed, this, [this] { follow(false); });
  follow(false);
}

QColor TarnwickSettingsChoicePicker::backgroundColor() { return SettingsPaint::tone(Palette::canvas(), 0.48); }

QColor TarnwickSettingsChoicePicker::outlineColor() { return SettingsPaint::tone(Palette::hairline(), 0.68); }

void TarnwickSettingsChoicePicker::choose(const QString& id) {
  // The tiles head for the choice first, so the store's announcement finds them on their way.
  for (TarnwickSettingsChoiceTile* tile : tiles_) tile->setSelected(tile->choice().id == id, true);
  if (selection_.write) selection_.write(id);
  follow(false);
}

void TarnwickSettingsChoicePicker::follow(bool animated) {
  const QString current = selection_.read ? selection_.read() : QString();
  for (TarnwickSettingsChoiceTile* tile : tiles_) tile->setSelected(tile->choice().id == current, animated);
}

void TarnwickSettingsChoicePicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SettingsPaint::roundedTile(painter, QRectF(rect()), cornerRadius, backgroundColor(), outlineColor());
}

TarnwickSettingsChoiceTile::TarnwickSettingsChoiceTile(SettingsChoice choice,
                                                       TarnwickSettingsChoicePicker::Presentation presentation,
                                                       QWidget* parent)
    : TarnwickPlainButton(QString(), parent), choice_(std::move(choice)), presentation_(presentation) {
  SettingsAccessible::install();
  setObjectName(QStringLiteral("settingsChoiceTile"));
  setAccessibleName(choice_.title);
  SettingsAccessible::setValue(this, QStringLiteral("Not selected"));
  setFocusPolicy(Qt::TabFocus);
  // Every tile takes an equal share of the row, whatever its text asks for.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  selection_ = new ProgressTransition(this, [this](double) { update(); });
}

void TarnwickSettingsChoiceTile::setSelected(bool selected, bool animated) {
  const bool changed = selected != selected_;
  selected_ = selected;
  SettingsAccessible::setValue(this, selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
  // Already there or on the way: a move under way goes on.
  if (!changed && selection_->target() == (selected ? 1.0 : 0.0)) return;
  selection_->moveTo(selected ? 1 : 0, selectionDuration, !animated || ReduceMotion::enabled());
  update();
}

QColor TarnwickSettingsChoiceTile::fillColor() const {
  return SettingsPaint::mixed(SettingsPaint::tone(Palette::surface(), 0.34), SettingsPaint::accent(0.13),
                              selection_->value());
}

QColor TarnwickSettingsChoiceTile::outlineColor() const {
  return SettingsPaint::mixed(SettingsPaint::tone(Palette::hairline(), 0.34), SettingsPaint::accent(0.58),
                              selection_->value());
}

QColor TarnwickSettingsChoiceTile::foregroundColor() const {
  return SettingsPaint::mixed(Palette::mutedInk().current(), Palette::ink().current(), selection_->value());
}

QString TarnwickSettingsChoiceTile::markSymbol() const {
  if (!isCard()) return {};
  return selected_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
}

TarnwickSettingsChoiceTile::Layout TarnwickSettingsChoiceTile::layoutIn(const QRectF& rect) const {
  Layout layout;
  const bool card = isCard();
  const QFontMetricsF title(choiceTitleFont(card));
  const double iconSide = choice_.icon ? choiceSymbolSide(choiceIconFont(card)) : 0;
  const double iconRoom = choice_.icon ? iconSide + choiceTileSpacing : 0;
  if (!card) {
    const double room = std::max(0.0, rect.width() - 2 * compactHorizontalPadding);
    const double titleWidth = std::min(title.horizontalAdvance(choice_.title), std::max(0.0, room - iconRoom));
    const double left = rect.left() + (rect.width() - std::min(room, iconRoom + titleWidth)) / 2;
    const double middle = rect.center().y();
    if (choice_.icon) layout.icon = QRectF(left, middle - iconSide / 2, iconSide, iconSide);
    layout.title = QRectF(left + iconRoom, middle - title.height() / 2, titleWidth, title.height());
    return layout;
  }
  const double markSide = choiceSymbolSide(FontToken::ui12Semibold());
  const double rowHeight = std::max({iconSide, title.height(), markSide});
  const QFontMetricsF detail(FontToken::ui10());
  const double contentHeight = rowHeight + (choice_.detail ? choiceTileSpacing + detail.height() : 0);
  const double top = rect.top() + (rect.height() - contentHeight) / 2;
  const double left = rect.left() + cardHorizontalPadding;
  const double right = rect.right() - cardHorizontalPadding;
  const double rowMiddle = top + rowHeight / 2;
  if (choice_.icon) layout.icon = QRectF(left, rowMiddle - iconSide / 2, iconSide, iconSide);
  layout.mark = QRectF(right - markSide, rowMiddle - markSide / 2, markSide, markSide);
  const double titleLeft = left + iconRoom;
  layout.title = QRectF(titleLeft, rowMiddle - title.height() / 2,
                        std::max(0.0, layout.mark.left() - choiceTileSpacing - titleLeft), title.height());
  if (choice_.detail) {
    layout.detail = QRectF(left, top + rowHeight + choiceTileSpacing, std::max(0.0, right - left), detail.height());
  }
  return layout;
}

QString TarnwickSettingsChoiceTile::shownTitle() const {
  const Layout layout = layoutIn(QRectF(rect()));
  return QFontMetricsF(choiceTitleFont(isCard())).elidedText(choice_.title, Qt::ElideRight, layout.title.width());
}

std::optional<QString> TarnwickSettingsChoiceTile::shownDetail() const {
  if (!isCard() || !choice_.detail) return std::nullopt;
  const Layout layout = layoutIn(QRectF(rect()));
  return QFontMetricsF(FontToken::ui10()).elidedText(*choice_.detail, Qt::ElideRight, layout.detail.width());
}

QSize TarnwickSettingsChoiceTile::labelSize() const {
  const bool card = isCard();
  const QFontMetrics title(choiceTitleFont(card));
  const int iconRoom = choice_.icon ? choiceSymbolSide(choiceIconFont(card)) + choiceTileSpacing : 0;
  if (!card)
    return QSize(2 * compactHorizontalPadding + iconRoom + title.horizontalAdvance(choice_.title), compactHeight);
  const int markSide = choiceSymbolSide(FontToken::ui12Semibold());
  int width = iconRoom + title.horizontalAdvance(choice_.title) + choiceTileSpacing + markSide;
  int rowHeight = std::max({choice_.icon ? choiceSymbolSide(choiceIconFont(card)) : 0, title.height(), markSide});
  int height = rowHeight;
  if (choice_.detail) {
    const QFontMetrics detail(FontToken::ui10());
    width = std::max(width, detail.horizontalAdvance(*choice_.detail));
    height += choiceTileSpacing + detail.height();
  }
  return QSize(width + 2 * cardHorizontalPadding, std::max(cardMinimumHeight, height + 2 * cardVerticalPadding));
}

QSize TarnwickSettingsChoiceTile::sizeHint() const { return labelSize(); }

QSize TarnwickSettingsChoiceTile::minimumSizeHint() const { return QSize(0, labelSize().height()); }

void TarnwickSettingsChoiceTile::paintLabel(QPainter& painter, const QRectF& rect) {
  SettingsPaint::roundedTile(painter, rect, cornerRadius, fillColor(), outlineColor());
  const Layout layout = layoutIn(rect);
  const QColor ink = foregroundColor();
  const qreal ratio = painter.device()->devicePixelRatioF();
  const auto drawSymbol = [&painter, ratio](const QString& name, const QRectF& box, const QColor& colour) {
    const QPixmap glyph = Symbols::glyph(name, int(box.width()), colour, ratio);
    const QSizeF drawn = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2), glyph);
  };
  if (choice_.icon) drawSymbol(*choice_.icon, layout.icon, ink);
  painter.setPen(ink);
  painter.setFont(choiceTitleFont(isCard()));
  painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle());
  if (!isCard()) return;
  const QColor markColour = selected_ ? Palette::accent() : SettingsPaint::tone(Palette::mutedInk(), 0.55);
  drawSymbol(markSymbol(), layout.mark, markColour);
  if (const std::optional<QString> detail = shownDetail()) {
    painter.setPen(Palette::mutedInk().current());
    painter.setFont(FontToken::ui10());
    painter.drawText(layout.detail, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, *detail);
  }
}
