/*
 * Builds the settings panel's frame once, in the constructor, and afterwards replaces only the
 * heading and body as tabs change. One static table feeds the tab names, the sidebar buttons and
 * the headings. selectTab records the tab and showSelectedTab rebuilds what depends on it; a
 * request for a particular card comes from the application state and takes the same path before
 * scrolling to the card. The settings store's change signal refreshes the footer's status line.
 * Closing means clearing the UI store's active modal, not closing the widget directly.
 */
#include "settings_ui/views/SettingsView.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "platform/Symbols.h"
#include "settings_ui/views/SettingsAgentTab.h"
#include "settings_ui/views/SettingsAudioTab.h"
#include "settings_ui/views/SettingsGeneralTab.h"
#include "settings_ui/views/SettingsHotkeysTab.h"
#include "settings_ui/views/SettingsIntelligenceTab.h"
#include "settings_ui/views/SettingsKokoroCard.h"
#include "settings_ui/views/SettingsPaint.h"
#include "settings_ui/views/SettingsSection.h"
#include "settings_ui/views/SettingsSupertonicCard.h"
#include "settings_ui/views/SettingsSymbolTile.h"
#include "settings_ui/views/TarnwickSettingsSwitch.h"
#include "shell/views/PanelScrollerStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
using Tab = SettingsView::SettingsTab;

// One row of the tab table. The strings are read as Latin-1 wherever they are used, so text
// outside that range would come out garbled.
struct SettingsTabInfo {
  Tab tab;
  const char* rawValue;
  const char* title;
  const char* icon;
  const char* subtitle;
};

// The row order is the sidebar's order, since tabs() walks this table. Each raw value must be
// unique, as tabNamed returns the first match, and the first row doubles as the fallback of
// settingsTabInfo.
const SettingsTabInfo settingsTabTable[] = {
    {Tab::general, "general", "General", "slider.horizontal.3",
     "Choose where Tarnwick stores documents and how reading behaves."},
    {Tab::intelligence, "intelligence", "Intelligence", "brain.head.profile",
     "Control what Tarnwick prepares automatically while you read."},
    {Tab::agent, "agent", "Agent", "sparkles",
     "Choose the model that answers questions and works with your documents."},
    {Tab::quiz, "quiz", "Quiz", "checklist", "Shape generated questions, sources, and review behavior."},
    {Tab::live, "live", "Live", "waveform.badge.mic", "Prepare on-device transcription for Live Mode."},
    {Tab::audio, "audio", "Audio", "waveform", "Configure narration, voices, playback behavior, and local models."},
    {Tab::hotkeys, "hotkeys", "Hotkeys", "keyboard", "Review and customize keyboard shortcuts throughout Tarnwick."},
    {Tab::orp, "orp", "Speed Reading", "text.viewfinder", "Tune rapid serial visual presentation for focused reading."},
};

// Searches by the enum value rather than indexing with it, so the rows may be reordered without
// touching the enum. A tab that has no row gets the first row's texts.
const SettingsTabInfo& settingsTabInfo(Tab tab) {
  for (const SettingsTabInfo& info : settingsTabTable) {
    if (info.tab == tab) return info;
  }
  return settingsTabTable[0];
}

// A sidebar entry: the selection bar, the tab's symbol and title, on the accent wash while it is
// the tab shown.
class SettingsSidebarButton : public TarnwickPlainButton {
 public:
  static constexpr int buttonHeight = 38;

  // The base button gets an empty text because paintLabel draws the title itself; the accessible
  // name therefore has to be set by hand.
  SettingsSidebarButton(Tab tab, QWidget* parent) : TarnwickPlainButton(QString(), parent), tab_(tab) {
    const SettingsTabInfo& info = settingsTabInfo(tab);
    setObjectName(QStringLiteral("settingsTab"));
    setProperty("tab", QLatin1String(info.rawValue));
    setAccessibleName(QLatin1String(info.title));
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reached with the Tab key only: a click does not pull the keyboard focus away from a field in
    // the tab's body.
    setFocusPolicy(Qt::TabFocus);
  }

  Tab tab() const { return tab_; }
  void setSelected(bool selected) {
    // showSelectedTab calls this on every button, so the ones whose state stays the same skip the
    // repaint.
    if (selected == selected_) return;
    selected_ = selected;
    setProperty("selected", selected);
    update();
  }

 protected:
  QSize labelSize() const override {
    // Leading margin 9, bar 3, gap 10, symbol slot 20, gap 10, the title, trailing margin 9: a
    // title 50 wide asks for 111. The same steps move x in paintLabel, so the two must change
    // together.
    return QSize(9 + 3 + 10 + 20 + 10 + QFontMetrics(FontToken::ui12Semibold()).horizontalAdvance(title()) + 9,
                 buttonHeight);
  }

  // Ignores the label rectangle it is handed and paints over the whole button, so that the wash
  // reaches the edges.
  void paintLabel(QPainter& painter, const QRectF&) override {
    const QRectF area(rect());
    if (selected_) {
      // Fill and outline are two calls because their corner radii differ, 8 and 7.
      SettingsPaint::roundedTile(painter, area, 8, SettingsPaint::accent(0.11), Qt::transparent);
      SettingsPaint::roundedTile(painter, area, 7, Qt::transparent, SettingsPaint::accent(0.22));
    }
    const double middle = area.center().y();
    double x = area.left() + 9;
    // An unselected tab gets a transparent bar, and x moves on by the same amount either way, so
    // symbol and title do not shift when the selection changes.
    SettingsPaint::roundedTile(painter, QRectF(x, middle - 9, 3, 18), 1.5,
                               selected_ ? Palette::accent() : QColor(Qt::transparent), Qt::transparent);
    x += 3 + 10;
    const QColor ink = selected_ ? Palette::ink().current() : Palette::mutedInk().current();
    // QFontInfo gives the pixel size of the font really in use, even when the size was set in
    // points. A 13-pixel font gives 15.6, rounded to 16.
    const int side = int(std::lround(QFontInfo(FontToken::ui13Semibold()).pixelSize() * 1.2));
    const QPixmap glyph =
        Symbols::glyph(QLatin1String(settingsTabInfo(tab_).icon), side, ink, painter.device()->devicePixelRatioF());
    // The pixmap is rendered for the screen's scale, so centring needs its logical size: a glyph
    // 16 wide sits 2 into the 20-wide slot.
    const QSizeF drawn = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF(x + (20 - drawn.width()) / 2, middle - drawn.height() / 2), glyph);
    x += 20 + 10;
    painter.setPen(ink);
    painter.setFont(FontToken::ui12Semibold());
    // In a button 188 wide the text starts at 52 and gets 188 - 9 - 52 = 127. The clamp keeps the
    // width from going negative in a very narrow button.
    const QRectF text(x, area.top(), std::max(0.0, area.right() - 9 - x), area.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(FontToken::ui12Semibold()).elidedText(title(), Qt::ElideRight, text.width()));
  }

 private:
  QString title() const { return QLatin1String(settingsTabInfo(tab_).title); }

  Tab tab_;
  bool selected_ = false;
};

// The sidebar's column on the well colour.
class SettingsSidebar : public QWidget {
 public:
  explicit SettingsSidebar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("settingsSidebar")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), SettingsPaint::tone(Palette::surface(), 0.28));
  }
};

// Save Settings: its text in the accent inside a thin accent outline.
class SettingsOutlinedButton : public TarnwickPlainButton {
 public:
  SettingsOutlinedButton(const QString& text, QWidget* parent) : TarnwickPlainButton(text, parent) {}

 protected:
  // The parameter hides QWidget::rect(), hence this->rect() below: the outline follows the whole
  // button, whatever rectangle the label is given. The base then draws the text over it.
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    SettingsPaint::roundedTile(painter, QRectF(this->rect()), 6, Qt::transparent, SettingsPaint::accent(0.65));
    TarnwickPlainButton::paintLabel(painter, rect);
  }
};

TarnwickPlainButton* settingsTextButton(const QString& text, const QFont& font, const DynamicColor& colour,
                                        const char* name, QWidget* parent) {
  auto* button = new TarnwickPlainButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setFont(font);
  button->setForeground(colour);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}
}  // namespace

const QList<SettingsView::SettingsTab>& SettingsView::tabs() {
  // Filled on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const QList<SettingsTab> list = [] {
    QList<SettingsTab> all;
    for (const SettingsTabInfo& info : settingsTabTable) all.append(info.tab);
    return all;
  }();
  return list;
}

QString SettingsView::rawValue(SettingsTab tab) { return QLatin1String(settingsTabInfo(tab).rawValue); }

// The comparison is case-sensitive: "orp" finds a tab, "ORP" or an empty string finds none, and
// showCard then leaves the view as it is.
std::optional<SettingsView::SettingsTab> SettingsView::tabNamed(const QString& rawValue) {
  for (const SettingsTabInfo& info : settingsTabTable) {
    if (rawValue == QLatin1String(info.rawValue)) return info.tab;
  }
  return std::nullopt;
}

QString SettingsView::title(SettingsTab tab) { return QLatin1String(settingsTabInfo(tab).title); }

QString SettingsView::icon(SettingsTab tab) { return QLatin1String(settingsTabInfo(tab).icon); }

QString SettingsView::subtitle(SettingsTab tab) { return QLatin1String(settingsTabInfo(tab).subtitle); }

// The stores for settings, UI, voice and narration voices must all exist in the state by now,
// since they are dereferenced here. The state itself is held by a QPointer, so later uses test it
// first.
SettingsView::SettingsView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(&state), settings_(*state.settings), ui_(*state.ui) {
  setObjectName(QStringLiteral("settingsView"));
  setMaximumSize(panelWidth, panelHeight);
  // Qt does not fill the background first, so the corners outside the rounded panel keep showing
  // what lies behind.
  setAttribute(Qt::WA_NoSystemBackground);
  // Owned by the view rather than by the Audio tab, because that tab's body is deleted on each tab
  // change and only borrows the test by reference.
  kokoroTest_ = new SettingsKokoroTest(*state.voice, *state.voiceStore, *state.settings, this);
  auto* panel = new QVBoxLayout(this);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(0);
  panel->addWidget(makeHeader());
  panel->addWidget(new DividerLine(Qt::Horizontal, 1, this));
  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(makeSidebar());
  body->addWidget(new DividerLine(Qt::Vertical, 1, this));
  body->addWidget(makeContentArea(), 1);
  panel->addLayout(body, 1);
  panel->addWidget(new DividerLine(Qt::Horizontal, 1, this));
  panel->addWidget(makeFooter());

  connect(&settings_, &SettingsStore::changed, this, &SettingsView::followStatus);
  // Called directly because selectTab would return at once: General is already the selected tab.
  // It must follow the make calls above, which create the subtitle, buttons, column and scroll
  // area it fills.
  showSelectedTab();
  followStatus();
  // Opened at a card (a failure's "Open Settings"), now or while shown.
  connect(&state, &AppState::settingsCardRequested, this, [this] {
    // A window on its way out (closed a moment ago) leaves the card to the one on show.
    if (isVisible()) takeRequestedCard();
  });
  // A request made before this view existed emitted its signal with nobody here to hear it, so it
  // is picked up now.
  takeRequestedCard();
}

// The signal carries no card, so the target is fetched from the state. Nothing happens when the
// state is gone or holds no request.
void SettingsView::takeRequestedCard() {
  if (!state_) return;
  if (const std::optional<SettingsCardTarget> card = state_->takeRequestedSettingsCard()) showCard(*card);
}

void SettingsView::showCard(const SettingsCardTarget& card) {
  const std::optional<SettingsTab> tab = tabNamed(card.tab);
  if (!tab) return;
  // Must come before the cast below, which reads the body_ this call may replace. If the Agent tab
  // is already shown, its body is kept and only the card changes.
  selectTab(*tab);
  if (*tab != SettingsTab::agent || card.card.isEmpty()) return;
  auto* agent = qobject_cast<SettingsAgentTab*>(body_);
  if (!agent) return;
  agent->showProviderCard(card.card);
  // The card asked for comes into view once the column has its new height.
  const QPointer<SettingsAgentTab> shown(agent);
  // Runs on the next turn of the event loop. A tab change may delete the Agent body before then,
  // which the QPointer detects; passing this as context drops the call if the view itself goes.
  QTimer::singleShot(0, this, [this, shown] {
    if (!shown) return;
    // The requested card wins and the provider card is the fallback; the casts give both branches
    // one pointer type.
    QWidget* target = shown->requestedCard() ? static_cast<QWidget*>(shown->requestedCard())
                                             : static_cast<QWidget*>(shown->providerCard());
    if (target) scroll_->ensureWidgetVisible(target, 0, 24);
  });
}

QWidget* SettingsView::makeHeader() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("settingsHeader"));
  header->setFixedHeight(headerHeight);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(12);
  row->addWidget(new SettingsSymbolTile(QStringLiteral("gearshape.fill"), 34, 9, 0.13,
                                        FontToken::make(15, QFont::DemiBold), header));
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  titles->addWidget(
      makeToneLabel(QStringLiteral("Tarnwick Settings"), FontToken::ui14Semibold(), Palette::ink(), "title", header));
  // Left empty here; showSelectedTab puts the tab's title in.
  headerSubtitle_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "selectedTabTitle", header);
  titles->addWidget(headerSubtitle_);
  row->addLayout(titles);
  row->addStretch(1);
  TarnwickPlainButton* close =
      settingsTextButton(QString(), FontToken::ui11Semibold(), Palette::mutedInk(), "closeButton", header);
  close->setSymbol(QStringLiteral("xmark"));
  close->setToolTip(QStringLiteral("Close settings"));
  close->setAccessibleName(QStringLiteral("Close settings"));
  close->setFixedSize(26, 24);
  // The symbol sits in the middle of its frame.
  const QSize symbol = close->sizeHint();
  // Splits the spare width, with an odd pixel going to the right: a symbol 15 wide gets 5 on the
  // left and 6 on the right.
  close->setPadding(QMargins((26 - symbol.width()) / 2, 0, 26 - symbol.width() - (26 - symbol.width()) / 2, 0));
  connect(close, &QAbstractButton::clicked, this, &SettingsView::closeWindow);
  row->addWidget(close);
  return header;
}

QWidget* SettingsView::makeSidebar() {
  // The tabs scroll in a short window (a small screen, a large scale), as the content does.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("settingsTabs"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFixedWidth(sidebarWidth);
  applyMinimalPanelScrollerStyle(scroll);
  auto* sidebar = new SettingsSidebar(scroll);
  auto* column = new QVBoxLayout(sidebar);
  column->setContentsMargins(11, 14, 11, 14);
  column->setSpacing(5);
  for (SettingsTab tab : tabs()) {
    auto* button = new SettingsSidebarButton(tab, sidebar);
    connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
    column->addWidget(button);
    // Kept as plain widgets because the button class is local to this source file; showSelectedTab
    // casts them back, so nothing else may be put in this list.
    sidebarButtons_.append(button);
  }
  column->addStretch(1);
  scroll->setWidget(sidebar);
  sidebar->setAutoFillBackground(false);  // it paints its own well colour
  return scroll;
}

QWidget* SettingsView::makeContentArea() {
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("settingsContent"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  applyMinimalPanelScrollerStyle(scroll_);
  auto* page = new QWidget(scroll_);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The column: at most 720 wide with its padding, at the top leading corner.
  auto* column = new QWidget(page);
  column->setObjectName(QStringLiteral("settingsColumn"));
  column->setMaximumWidth(columnWidth);
  column_ = new QVBoxLayout(column);
  // With 32 on either side, a column at its full 720 leaves 656 for the tab's content.
  column_->setContentsMargins(32, 28, 32, 28);
  column_->setSpacing(22);
  // This stretch stays last: showSelectedTab inserts the heading and body at 0 and 1, ahead of it,
  // and it holds a short tab at the top.
  column_->addStretch(1);
  // The column takes the width up to its maximum and the stretch gets the rest: of 740 available,
  // 720 go to the column and 20 stay empty after it.
  row->addWidget(column, 1);
  row->addStretch(0);
  scroll_->setWidget(page);
  page->setAutoFillBackground(false);  // setWidget turns it on; the panel shows through
  return scroll_;
}

QWidget* SettingsView::makeFooter() {
  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("settingsFooter"));
  footer->setFixedHeight(footerHeight);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(16, 0, 16, 0);
  row->setSpacing(12);
  status_ = new ElidedLabel(QString(), Qt::ElideRight, footer);
  status_->setObjectName(QStringLiteral("settingsStatus"));
  status_->setFont(FontToken::ui10());
  status_->setColor(Palette::mutedInk());
  // The text's own width is ignored, so a long status is elided instead of widening the panel.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row->addWidget(status_, 1);
  // Takes the spare width while the status line is hidden, which keeps the buttons at the trailing
  // edge.
  row->addStretch(0);
  TarnwickPlainButton* cancel =
      settingsTextButton(QStringLiteral("Cancel"), FontToken::ui11(), Palette::mutedInk(), "cancelButton", footer);
  connect(cancel, &QAbstractButton::clicked, this, &SettingsView::closeWindow);
  row->addWidget(cancel);
  auto* save = new SettingsOutlinedButton(QStringLiteral("Save Settings"), footer);
  save->setObjectName(QStringLiteral("saveButton"));
  save->setFont(FontToken::ui11Semibold());
  save->setForeground(DynamicColor{Palette::accent(), Palette::accent()});
  save->setFocusPolicy(Qt::TabFocus);
  save->setPadding(QMargins(12, 0, 12, 0));
  save->setFixedHeight(28);
  connect(save, &QAbstractButton::clicked, this, &SettingsView::saveSettings);
  row->addWidget(save);
  return footer;
}

// Reads selectedTab_, so that has to be up to date before the call. The widget has no parent until
// showSelectedTab inserts it into the column's layout.
QWidget* SettingsView::makeTabHeading() {
  auto* heading = new QWidget();
  heading->setObjectName(QStringLiteral("tabHeading"));
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  row->addWidget(
      new SettingsSymbolTile(icon(selectedTab_), 42, 11, 0.12, FontToken::make(19, QFont::DemiBold), heading), 0,
      Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  texts->addWidget(
      makeToneLabel(title(selectedTab_), FontToken::make(25, QFont::Bold), Palette::ink(), "tabTitle", heading));
  texts->addWidget(
      makeToneLabel(subtitle(selectedTab_), FontToken::ui12(), Palette::mutedInk(), "tabSubtitle", heading, true));
  row->addLayout(texts, 1);
  return heading;
}

// Returns a new, parentless widget for the caller to insert, never null. General and Audio need
// the application state; without it they break out of the switch to the empty body at the end.
QWidget* SettingsView::makeTabBody(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general:
      if (state_) return new SettingsGeneralTab(*state_);
      break;
    case SettingsTab::intelligence: return new SettingsIntelligenceTab(settings_);
    case SettingsTab::agent: return new SettingsAgentTab(settings_);
    case SettingsTab::quiz: return new SettingsQuizTab(settings_);
    case SettingsTab::live: {
      // This local hides the tab parameter inside the case.
      auto* tab = new QWidget();
      tab->setObjectName(QStringLiteral("tabBody"));
      auto* column = new QVBoxLayout(tab);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(18);
      column->addWidget(
          settingsSection(QStringLiteral("On-device transcription"),
                          new SettingsParakeetCard(settings_, state_ ? state_->liveMode.get() : nullptr)));
      return tab;
    }
    case SettingsTab::hotkeys: return new SettingsHotkeysTab(settings_);
    case SettingsTab::audio:
      if (!state_) break;
      // Its voice test speaks through the local service: that starts now.
      state_->anticipateSpeech();
      return new SettingsAudioTab(*state_, *kokoroTest_);
    case SettingsTab::orp: return speedReadingTab();
  }
  auto* empty = new QWidget();
  empty->setObjectName(QStringLiteral("tabBody"));
  return empty;
}

QWidget* SettingsView::speedReadingTab() {
  auto* tab = new QWidget();
  tab->setObjectName(QStringLiteral("tabBody"));
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  // Created without a parent; labeledToggleRow takes it over.
  QWidget* label = toggleRowLabel(
      QStringLiteral("Automatic phrase grouping"),
      QStringLiteral(
          "Group short, related words into compact reading units instead of showing exactly one word at a time."));
  // The binding pairs the store's getter with its setter, so the switch works on the store
  // directly and no copy of the value has to be kept in step here.
  column->addWidget(settingsSection(QStringLiteral("ORP Display"),
                                    labeledToggleRow(bindSetting<bool>(settings_, &SettingsStore::orpAutoModeEnabled,
                                                                       &SettingsStore::setOrpAutoModeEnabled),
                                                     label)));
  return tab;
}

void SettingsView::selectTab(SettingsTab tab) {
  // Rebuilding the same tab would throw away its scroll position, focus and any other state its
  // widgets hold.
  if (tab == selectedTab_) return;
  selectedTab_ = tab;
  showSelectedTab();
}

void SettingsView::showSelectedTab() {
  for (QWidget* button : sidebarButtons_) {
    // Valid because makeSidebar puts nothing but SettingsSidebarButton in the list.
    auto* entry = static_cast<SettingsSidebarButton*>(button);
    entry->setSelected(entry->tab() == selectedTab_);
  }
  headerSubtitle_->setText(title(selectedTab_));
  // Both are null on the first call, where delete does nothing. Deleting a widget also takes it
  // out of the layout, so the new pair lands at 0 and 1 before the stretch. The deletion is
  // immediate, so a control inside the body must not switch tabs directly from its own signal.
  delete heading_;
  delete body_;
  heading_ = makeTabHeading();
  body_ = makeTabBody(selectedTab_);
  column_->insertWidget(0, heading_);
  column_->insertWidget(1, body_);
  // A new tab starts at its top. showCard scrolls later, from its timer, so this does not undo it.
  scroll_->verticalScrollBar()->setValue(0);
}

void SettingsView::followStatus() {
  const QString& status = settings_.status();
  status_->setText(status);
  status_->setVisible(!status.isEmpty());
}

// Only clears the active modal; the view does not delete itself here.
void SettingsView::closeWindow() { ui_.setActiveModal(std::nullopt); }

void SettingsView::saveSettings() {
  // Without the state, or when the save reports failure, the modal stays set and the window stays
  // open.
  if (state_ && state_->saveSettings()) ui_.setActiveModal(std::nullopt);
}

// The label must not be null: it is reparented to the row, which then owns it. Its stretch of 1
// takes the spare width and pushes the switch to the trailing edge.
QWidget* SettingsView::labeledToggleRow(SettingsBinding<bool> isOn, QWidget* label, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("toggleRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  label->setParent(row);
  layout->addWidget(label, 1, Qt::AlignVCenter);
  layout->addWidget(new TarnwickSettingsSwitch(std::move(isOn), row), 0, Qt::AlignVCenter);
  return row;
}

QWidget* SettingsView::toggleRowLabel(const QString& title, const QString& detail, QWidget* parent) {
  auto* label = new QWidget(parent);
  auto* column = new QVBoxLayout(label);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  column->addWidget(makeToneLabel(title, FontToken::ui11Semibold(), Palette::ink(), "rowTitle", label));
  column->addWidget(makeToneLabel(detail, FontToken::ui10(), Palette::mutedInk(), "rowDetail", label, true));
  return label;
}

void SettingsView::paintEvent(QPaintEvent*) {
  // The palette's current colours are looked up on each paint, so a change of appearance shows
  // with the next repaint.
  QPainter painter(this);
  // Opaque: the page's text must not show through the settings.
  SettingsPaint::roundedTile(painter, QRectF(rect()), cornerRadius, Palette::canvas().current(),
                             Palette::hairline().current());
}
