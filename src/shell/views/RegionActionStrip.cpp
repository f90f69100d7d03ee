/*
 * Shows the selected region's page and a row of actions on it, with a busy sign while OCR runs. A
 * fixed table describes the buttons, and the constructor makes a button and a shortcut hint from
 * each entry. Store changes and palette changes lead to sync(), which sets texts, colours and
 * enabled states from the store again. A click goes to run() with the button's index, which picks
 * the matching callback. The table, the buttons, the hints and the callback array share one order.
 */
#include "shell/views/RegionActionStrip.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "platform/Symbols.h"

#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace {
void setStripTextColour(QLabel* label, const QColor& colour) {
  // Works on a copy of the label's own palette, so its other colour roles stay as they are.
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
}
}  // namespace

const QList<RegionActionStrip::Item>& RegionActionStrip::items() {
  // The position of an entry is its identity: run() uses it to index its array of callbacks, so
  // entries must be added or moved in both places. Titles must stay unique, as button() and
  // shortcutHint() search by them. The last field marks the actions greyed out while OCR runs,
  // which leaves Ask, Float and Clear usable.
  static const QList<Item> list = {
      {QStringLiteral("Ask"), QStringLiteral("paperclip"),
       QStringLiteral("Attach region to the command bar (Ctrl+Shift+A)"), QStringLiteral("⌘⇧A"), false},
      {QStringLiteral("Copy Text"), QStringLiteral("doc.on.doc"),
       QStringLiteral("OCR region and copy text (Ctrl+Shift+O)"), QStringLiteral("⌘⇧O"), true},
      {QStringLiteral("Copy Image"), QStringLiteral("photo"), QStringLiteral("Copy region as image (Ctrl+Shift+C)"),
       QStringLiteral("⌘⇧C"), true},
      {QStringLiteral("Float"), QStringLiteral("rectangle.on.rectangle"),
       QStringLiteral("Keep region visible while the document scrolls"), QString(), false},
      {QStringLiteral("Speak"), QStringLiteral("speaker.wave.2"), QStringLiteral("Speak region (Ctrl+Shift+S)"),
       QStringLiteral("⌘⇧S"), true},
      {QStringLiteral("Read"), QStringLiteral("speedometer"), QStringLiteral("Speed-read region (Ctrl+Shift+E)"),
       QStringLiteral("⌘⇧E"), true},
      {QStringLiteral("Clear"), QStringLiteral("xmark"), QStringLiteral("Clear region (Esc)"), QString(), false},
  };
  return list;
}

RegionActionStrip::RegionActionStrip(UIStore& ui, StatusStore& status, const SettingsStore& settings, Actions actions,
                                     QWidget* parent)
    : RegionPanelView(panelChrome(), parent), ui_(ui), status_(status), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("regionActionStrip"));
  regionSymbol_ = new QLabel(this);
  row()->addWidget(regionSymbol_, 0, Qt::AlignVCenter);
  regionLabel_ = new QLabel(this);
  regionLabel_->setFont(FontToken::ui11Semibold());
  row()->addWidget(regionLabel_, 0, Qt::AlignVCenter);
  row()->addSpacing(4);
  spinner_ = new ActivitySpinner(smallSpinnerSide * 0.65, Palette::accent(), this);
  row()->addWidget(spinner_, 0, Qt::AlignVCenter);
  busyLabel_ = new QLabel(QStringLiteral("OCR"), this);
  busyLabel_->setFont(FontToken::ui10Semibold());
  setStripTextColour(busyLabel_, Palette::accent());
  row()->addWidget(busyLabel_, 0, Qt::AlignVCenter);
  const QList<Item>& all = items();
  for (int i = 0; i < all.size(); ++i) {
    auto* button = new TarnwickPlainButton(all[i].title, this);
    button->setObjectName(all[i].title);
    button->setSymbol(all[i].symbol);
    button->setFont(FontToken::ui11Semibold());
    button->setPadding(QMargins(4, 0, 4, 0));
    button->setFixedHeight(buttonHeight);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setToolTip(all[i].help);
    connect(button, &TarnwickPlainButton::clicked, this, [this, i] { run(i); });
    row()->addWidget(button, 0, Qt::AlignVCenter);
    buttons_.append(button);
    // Appended in step with buttons_, so one index finds a button and its hint.
    hints_.append(new ModifierShortcutHint(button, ui_, settings, all[i].badge, ShortcutHintModifier::command,
                                           Qt::AlignTop | Qt::AlignRight));
  }
  connect(&ui_, &UIStore::changed, this, &RegionActionStrip::sync);
  // The region's text and symbol and the visibility of the busy sign have not been set yet, so the
  // first pass cannot wait for a store change.
  sync();
}

void RegionActionStrip::sync() {
  const bool busy = ui_.regionOCRInProgress();
  const auto& selection = ui_.visualRegionSelection();
  // Page indexes count from 0 and readers count from 1, so index 4 reads "Region p.5". Without a
  // selection the text is empty.
  regionLabel_->setText(selection ? QStringLiteral("Region p.%1").arg(selection->pageIndex + 1) : QString());
  const QColor ink = Palette::ink().current();
  setStripTextColour(regionLabel_, ink);
  // The symbol is a fifth larger than the font's resolved pixel size: 15 pixels give 18. QFontInfo
  // reports pixels even for a font set in points.
  const int side = int(std::lround(QFontInfo(FontToken::ui11Semibold()).pixelSize() * 1.2));
  regionSymbol_->setPixmap(Symbols::glyph(QStringLiteral("crop"), side, ink, devicePixelRatioF()));
  regionSymbol_->setFixedSize(side, side);
  spinner_->setVisible(busy);
  busyLabel_->setVisible(busy);
  const QList<Item>& all = items();
  for (int i = 0; i < all.size(); ++i) {
    const bool greyed = busy && all[i].disabledWhileBusy;
    buttons_[i]->setEnabled(!greyed);
    // Light and dark variants are passed together, so the button can follow the appearance. The
    // opacity is 0.58 on the muted ink when greyed and 0.9 on the normal ink otherwise.
    buttons_[i]->setForeground(
        greyed ? DynamicColor{withAlpha(Palette::mutedInk().light, 0.58), withAlpha(Palette::mutedInk().dark, 0.58)}
               : DynamicColor{withAlpha(Palette::ink().light, 0.9), withAlpha(Palette::ink().dark, 0.9)});
    // An emptied label keeps the hint from offering a shortcut for an action that is greyed out.
    hints_[i]->setLabel(greyed ? QString() : all[i].badge);
  }
  // The page text and the busy sign change the width the strip needs, so it is resized to its new
  // hint on each pass.
  updateGeometry();
  adjustSize();
}

void RegionActionStrip::run(int index) {
  const QString& title = items()[index].title;
  // The two reading actions say at once that they were asked for: reading the region can take a
  // moment before anything is heard or seen.
  if (title == QStringLiteral("Speak")) status_.setCurrent(QStringLiteral("Region speak requested"));
  if (title == QStringLiteral("Read")) status_.setCurrent(QStringLiteral("Region read requested"));
  // Pointers to the stored callbacks, which avoids copying them. The order repeats that of
  // items(): index 1, "Copy Text", runs copyOCRTextForSelectedRegion.
  const std::function<void()>* actions[] = {
      &actions_.attachSelectedRegionToCommandBar,
      &actions_.copyOCRTextForSelectedRegion,
      &actions_.copySelectedRegionImage,
      &actions_.floatSelectedRegion,
      &actions_.speakOCRTextForSelectedRegion,
      &actions_.readSelectedRegionWithSpeedReader,
      &actions_.clearSelectedRegion,
  };
  // An unset callback is skipped, as calling an empty std::function throws. The status message
  // above is set even then.
  if (*actions[index]) (*actions[index])();
}

QString RegionActionStrip::regionText() const { return regionLabel_->text(); }

// isHidden() reports each widget's own state, so the answer holds while the strip itself is not on
// screen; isVisible() would be false then.
bool RegionActionStrip::showsBusyIndicator() const { return !spinner_->isHidden() && !busyLabel_->isHidden(); }

// Matches the title exactly, including case, and gives null for an unknown one.
TarnwickPlainButton* RegionActionStrip::button(const QString& title) const {
  for (TarnwickPlainButton* button : buttons_) {
    if (button->text() == title) return button;
  }
  return nullptr;
}

ModifierShortcutHint* RegionActionStrip::shortcutHint(const QString& title) const {
  for (int i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->text() == title) return hints_[i];
  }
  return nullptr;
}

void RegionActionStrip::changeEvent(QEvent* event) {
  // The label palette and the symbol's pixmap hold plain colours taken at the last sync(), so they
  // must be made again. The palettes sync() sets raise a different event type and do not lead back
  // here.
  if (event->type() == QEvent::ApplicationPaletteChange) sync();
  RegionPanelView::changeEvent(event);
}
