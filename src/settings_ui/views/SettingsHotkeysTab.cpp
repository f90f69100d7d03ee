/*
 * Builds the tab that lists the keyboard shortcuts, and the two widgets its grid is made of. The
 * tab's constructor goes through the hotkey list once and makes one card per entry; nothing here
 * follows later changes to that list. Each card puts a key label over a wrapped description. The
 * key label stores only its text: on every paint the width it has been given decides the scale,
 * the scale decides the font, and the two decide where the text is cut, so a resize needs no extra
 * bookkeeping.
 */
#include "settings_ui/views/SettingsHotkeysTab.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"
#include "commands/HotkeyItems.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsPaint.h"
#include "settings_ui/views/SettingsRows.h"
#include "settings_ui/views/SettingsSection.h"
#include "settings_ui/views/SettingsView.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

SettingsShortcutKeyLabel::SettingsShortcutKeyLabel(const QString& keys, QWidget* parent)
    : QWidget(parent), keys_(keys) {
  setObjectName(QStringLiteral("shortcutKeys"));
  // Ignored makes the layout disregard the hinted width, so long keys cannot widen their column;
  // the height stays fixed at the hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // Mouse events pass through to the card underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont SettingsShortcutKeyLabel::fontAt(double scale) const {
  // The tokens size fonts in pixels; a point size would draw the keys a third larger.
  QFont font = FontToken::ui11Semibold();
  if (font.pixelSize() > 0) {
    // Whole pixels: rounded down, so shrunk keys fit, but never below the smallest scale.
    const int smallest = int(std::ceil(font.pixelSize() * minimumScale - 1e-9));
    // With an 11-pixel font the lower limit is ceil(8.8) = 9: a scale of 0.9 gives floor(9.9) = 9,
    // and 0.8 gives 8, which is raised to 9. The 1e-9 keeps a product lying a hair beside a whole
    // number from being rounded a full pixel the wrong way.
    font.setPixelSize(std::max({1, smallest, int(std::floor(font.pixelSize() * scale + 1e-9))}));
  } else {
    // Qt reports a pixel size of -1 for a font set in points; such a font can take the fraction as
    // it is.
    font.setPointSizeF(font.pointSizeF() * scale);
  }
  return font;
}

// Measures the keys at full size and compares that with the present width. Keys 100 wide in a
// label 90 wide give 0.9; in one 50 wide the 0.5 is raised to 0.8 and shownText cuts the rest.
// Empty keys measure 0 and return 1 before the division.
double SettingsShortcutKeyLabel::shownScale() const {
  const double full = QFontMetricsF(fontAt(1)).horizontalAdvance(keys_);
  if (full <= width() || full <= 0) return 1;
  return std::max(minimumScale, width() / full);
}

QString SettingsShortcutKeyLabel::shownText() const {
  return QFontMetricsF(fontAt(shownScale())).elidedText(keys_, Qt::ElideRight, width());
}

QSize SettingsShortcutKeyLabel::sizeHint() const {
  // Always measured at full size, so the label's height does not change when its keys shrink.
  const QFontMetricsF metrics(fontAt(1));
  return QSize(int(std::ceil(metrics.horizontalAdvance(keys_))) + 1, int(std::ceil(metrics.height())));
}

// A minimum width of 0 lets the column become narrower than the keys, which is when the shrinking
// starts.
QSize SettingsShortcutKeyLabel::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void SettingsShortcutKeyLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Palette::accent());
  painter.setFont(fontAt(shownScale()));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

SettingsShortcutCard::SettingsShortcutCard(const HotkeyItem& item, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shortcutCard"));
  setProperty("hotkeyId", item.id);
  setAccessibleName(item.description + QStringLiteral(": ") + item.key);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(11, 11, 11, 11);
  column->setSpacing(7);
  key_ = new SettingsShortcutKeyLabel(item.key, this);
  column->addWidget(key_);
  auto* description = new ToneLabel(Palette::ink(), 0.88, this);
  description->setObjectName(QStringLiteral("shortcutDescription"));
  description->setFont(FontToken::ui11());
  description->setText(item.description);
  description->setWordWrap(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  description->setSizePolicy(policy);
  column->addWidget(description);
  // Takes up spare height, so the keys and the description stay together at the top.
  column->addStretch(1);
}

void SettingsShortcutCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  SettingsPaint::roundedTile(painter, QRectF(rect()), 9, SettingsPaint::tone(Palette::surface(), 0.45),
                             Qt::transparent);
  // Drawn after the tile, or the fill would cover the border.
  cardBorder(painter, QRectF(rect()), 9);
}

SettingsHotkeysTab::SettingsHotkeysTab(SettingsStore& settings, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tabBody"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(settingsTabHeading(
      QStringLiteral("Keyboard shortcuts"),
      QStringLiteral("A reference for navigation, reading tools, quizzes, voice, and annotations.")));
  column->addWidget(
      settingsNoteBox(QStringLiteral("lock"),
                      QStringLiteral("Shortcuts are read-only for now. Custom key bindings are coming later.")));

  auto* label = new QWidget();
  auto* texts = new QVBoxLayout(label);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(3);
  texts->addWidget(makeToneLabel(QStringLiteral("Show shortcut hints while holding a modifier"), FontToken::ui12(),
                                 Palette::ink(), "rowTitle", label));
  texts->addWidget(makeToneLabel(QStringLiteral("Hold Ctrl or Meta to reveal shortcuts on available controls."),
                                 FontToken::ui10(), Palette::mutedInk(), "rowDetail", label, true));
  column->addWidget(SettingsView::labeledToggleRow(
      bindSetting<bool>(settings, &SettingsStore::showModifierHoldHints, &SettingsStore::setShowModifierHoldHints),
      label));

  auto* grid = new QWidget();
  grid->setObjectName(QStringLiteral("shortcutGrid"));
  auto* cells = new QGridLayout(grid);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setHorizontalSpacing(10);
  cells->setVerticalSpacing(10);
  // Equal stretch for both columns shares the extra width evenly between them.
  cells->setColumnStretch(0, 1);
  cells->setColumnStretch(1, 1);
  const QList<HotkeyItem>& items = hotkeyItems();
  for (qsizetype i = 0; i < items.size(); ++i) {
    auto* card = new SettingsShortcutCard(items[i], grid);
    // Each card keeps its own height; the cards of one row may differ.
    cells->addWidget(card, int(i / 2), int(i % 2), Qt::AlignTop);
    // The grid owns the card as its parent; this list only points to it, in the order of the
    // hotkey list. Item 5, for example, sits in row 2, column 1.
    cards_.append(card);
  }
  column->addWidget(grid);
}
