/*
 * Draws the key badges of the quiz and builds the action buttons that carry them.
 * quizActionButton() makes the button and its ground, and fills it with the row from
 * quizActionLabel(), which sets an elided title beside an unselected badge.
 */
#include "assistant/views/panel/QuizKeyBadge.h"

#include "app/style/FontToken.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/PlainContentButton.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int keyBadgePadding = 5;
constexpr double badgeRadius = 4;
constexpr int actionPadding = 10;
constexpr int actionMinimumHeight = 40;
}  // namespace

// The given color tints the text only when selected, but is always kept for the ground that
// paintEvent() draws.
QuizKeyBadge::QuizKeyBadge(const QString& key, const DynamicColor& color, bool selected, QWidget* parent)
    : ToneLabel(selected ? color : Palette::mutedInk(), 1, parent), badgeColor_(color), selected_(selected) {
  setObjectName(QStringLiteral("quizKeyBadge"));
  setText(key);
  setFont(FontToken::ui11Semibold());
  setAlignment(Qt::AlignCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A key 30 wide asks for 30 + 2 × 5 = 40, unless minimumWidth is larger; short keys thus share one
// width.
QSize QuizKeyBadge::sizeHint() const {
  const int textWidth = fontMetrics().horizontalAdvance(text());
  return {std::max(textWidth + 2 * keyBadgePadding, minimumWidth), height};
}

// The ground goes first, so the text lies on top. The inner block ends this painter before the
// base class paints, as a widget can have only one active painter at a time.
void QuizKeyBadge::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    PlainContentButton::Look look;
    look.cornerRadius = badgeRadius;
    if (selected_) {
      look.fill = badgeColor_;
      look.fillOpacity = 0.1;
      look.outline = badgeColor_;
      look.outlineOpacity = 0.65;
    } else {
      look.outline = Palette::hairline();
    }
    PlainContentButton::paintLook(painter, QRectF(rect()), look);
  }
  ToneLabel::paintEvent(event);
}

QWidget* quizActionLabel(const QString& title, const QString& key, const QFont& font, const DynamicColor& tint,
                         QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("quizActionLabel"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* text = new ElidedLabel(title, Qt::ElideRight, row);
  text->setObjectName(QStringLiteral("actionTitle"));
  text->setFont(font);
  text->setColor(tint);
  // The title takes the spare width and is elided when short of room, while the badge keeps its
  // size.
  layout->addWidget(text, 1);
  layout->addWidget(new QuizKeyBadge(key, Palette::mutedInk(), false, row));
  return row;
}

PlainContentButton* quizActionButton(const QString& title, const QString& key, const QFont& font,
                                     const DynamicColor& tint, bool tintedOutline, const char* name, QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setText(title);
  button->content()->setContentsMargins(actionPadding, 0, actionPadding, 0);
  button->content()->addWidget(quizActionLabel(title, key, font, tint, button));
  button->setMinimumHeight(actionMinimumHeight);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  PlainContentButton::Look look;
  look.fill = Palette::surface();
  look.cornerRadius = 6;
  // A tinted outline is softened to 0.45; the plain hairline is drawn at full strength.
  look.outline = tintedOutline ? tint : Palette::hairline();
  look.outlineOpacity = tintedOutline ? 0.45 : 1;
  button->setLook(look);
  return button;
}
