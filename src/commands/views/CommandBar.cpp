/*
 * Builds the strip from widgets that hold no truth of their own: clicks write a store or call an
 * application action, and the stores' change signals come back through the refresh methods, which
 * copy store state onto the widgets. Buttons for page, zoom and tools go through two helpers that
 * append to the right group, so call order sets both screen order and tool index. The narration
 * player is a child outside the row layout; it is placed by hand over a spacer whose width is
 * changed to make room for it. The application state is held through a guarded pointer, so
 * handlers test it before use. Small painted widgets private to this source draw the disc,
 * capsule, dot and divider.
 */
#include "commands/views/CommandBar.h"

#include "app/AppState.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/AccessibleValue.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "narration/views/AudioPlayerBar.h"
#include "persistence/SettingsStore.h"
#include "platform/Symbols.h"
#include "platform/desktop/ShortcutNotation.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderRuntime.h"
#include "threads/PassageThreadStore.h"
#include "xray/XRayStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// The desktop's colours the strip marks things with.
const DynamicColor systemPurple{colorFromHex("#af52de"), colorFromHex("#bf5af2")};
const DynamicColor systemCyan{colorFromHex("#32ade6"), colorFromHex("#64d2ff")};
const DynamicColor systemBlue{colorFromHex("#007aff"), colorFromHex("#0a84ff")};

// The accent fills both halves of the pair, so a foreground made from it does not vary between the
// two appearances. It is read at the time of the call.
DynamicColor accentColor() { return DynamicColor{Palette::accent(), Palette::accent()}; }

// The question-chips toggle: the symbol on a filled, outlined 24-point disc, in the accent while
// the chips are shown.
class ChipsToggle : public TarnwickPlainButton {
 public:
  // Two pixels wider than the disc, which leaves a one-pixel margin around it.
  static constexpr int side = CommandBar::buttonSize;
  static constexpr double disc = 24;

  explicit ChipsToggle(QWidget* parent) : TarnwickPlainButton(QString(), parent) {
    AccessibleValue::serve(QStringLiteral("ChipsToggle"), QAccessible::Button);
    setFont(FontToken::ui13Semibold());
    setFixedSize(side, side);
    setSymbol(QStringLiteral("questionmark.bubble"));
  }

  // A click does not flip this by itself: the bar's click handler writes the store, and refresh()
  // then calls here with the new state. Tooltip, accessible name and value change together so that
  // they cannot disagree. The repaint is asked for explicitly because the disc's fill and outline
  // depend on active_.
  void setShowsChips(bool active) {
    active_ = active;
    setForeground(active ? accentColor() : withOpacity(Palette::ink(), 0.82));
    setToolTip(active ? QStringLiteral("Hide question chips") : QStringLiteral("Show question chips"));
    setAccessibleName(active ? QStringLiteral("Hide suggested questions") : QStringLiteral("Show suggested questions"));
    AccessibleValue::set(*this, active ? QStringLiteral("Shown") : QStringLiteral("Hidden"));
    update();
  }
  bool showsChips() const { return active_; }
  // Worked out on each paint rather than stored, so the disc takes the palette's current colours
  // the next time it is drawn.
  QColor discFill() const {
    return active_ ? withOpacity(Palette::accent(), 0.14) : withOpacity(Palette::surface().current(), 0.72);
  }
  QColor discStroke() const {
    return active_ ? withOpacity(Palette::accent(), 0.46) : withOpacity(Palette::hairline().current(), 0.75);
  }

  QSize sizeHint() const override { return QSize(side, side); }

 protected:
  // The button has no text, so its size comes from the fixed side and not from measuring a label.
  QSize labelSize() const override { return QSize(side, side); }
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred by halves: in a 26-point square the centre is 13, so the disc runs from 1 to 25.
    const QRectF circle(rect.center().x() - disc / 2, rect.center().y() - disc / 2, disc, disc);
    QPainterPath round;
    round.addEllipse(circle);
    painter.fillPath(round, discFill());
    painter.setPen(QPen(discStroke(), 1));
    // A one-unit pen straddles its path, half inside and half outside. Pulling the path in by 0.5
    // puts the outline's outer edge exactly on the edge of the fill instead of beyond it.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const QPixmap glyph =
        Symbols::glyph(symbol(), symbolPixelSize(), foreground(), painter.device()->devicePixelRatioF());
    // The glyph is rendered for the screen's pixel ratio, so its raw pixel size can be larger than
    // its size on the strip. Centring needs the logical size; with raw pixels it would sit off
    // centre at a ratio of 2.
    const QSizeF drawn = glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF(rect.center().x() - drawn.width() / 2, rect.center().y() - drawn.height() / 2), glyph);
    painter.restore();
  }

 private:
  // A starting value until the bar's constructor runs refresh(), which sets it from the store.
  bool active_ = true;
};

// A count with its symbol in a tinted capsule.
class CountPill : public TarnwickPlainButton {
 public:
  static constexpr int height = 21;
  static constexpr int horizontalInset = 7;
  static constexpr int gap = 4;

  // Starts without text; the count arrives later through setText(), and the size hint follows it.
  CountPill(const QString& symbol, const DynamicColor& tint, QWidget* parent)
      : TarnwickPlainButton(QString(), parent), tint_(tint) {
    setSymbol(symbol);
    setFont(FontToken::ui10Medium());
    setForeground(tint);
  }

  // Inset, symbol, gap, text, inset. With a symbol side of 13 and a text 12 wide, that is 7 + 13 +
  // 4 + 12 + 7 = 43. paintLabel() lays the parts out from the same constants and the same symbol
  // font, so a change to one must be made in the other.
  QSize sizeHint() const override {
    const int symbolSide = QFontMetrics(FontToken::ui10Semibold()).height();
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    return QSize(horizontalInset * 2 + symbolSide + gap + textWidth, height);
  }
  // Equal to the preferred size, so the row layout does not squeeze the count when space is short.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  QSize labelSize() const override { return sizeHint(); }
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule keeps its 21-point height in the middle of a taller rectangle. A corner radius
    // of half that height, 10.5, makes both ends half circles.
    const QRectF pill(rect.left(), rect.center().y() - height / 2.0, rect.width(), height);
    QPainterPath capsule;
    capsule.addRoundedRect(pill, height / 2.0, height / 2.0);
    painter.fillPath(capsule, withOpacity(tint_.current(), 0.11));
    const int symbolSide = QFontMetrics(FontToken::ui10Semibold()).height();
    const QPixmap glyph = Symbols::glyph(symbol(), symbolSide, tint_.current(), painter.device()->devicePixelRatioF());
    const QSizeF drawn = glyph.deviceIndependentSize();
    const double left = pill.left() + horizontalInset;
    painter.drawPixmap(QPointF(left, pill.center().y() - drawn.height() / 2), glyph);
    painter.setPen(tint_.current());
    painter.setFont(font());
    // Starts after the symbol side reserved by sizeHint(), not after the glyph's drawn width, so
    // the number stays put whatever the shape of the glyph.
    painter.drawText(QRectF(left + symbolSide + gap, pill.top(), pill.width(), pill.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.restore();
  }

 private:
  DynamicColor tint_;
};

// The document label's blue dot.
class Dot : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(5, 5); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(systemBlue.current());
    painter.drawEllipse(QRectF(rect()));
  }
};

// The divider between the reading position and the buttons.
class BarDivider : public QWidget {
 public:
  explicit BarDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(Palette::hairline().current(), 0.75));
  }
};
}  // namespace

// Order matters here. The right group and its layout must exist before the helpers append to them,
// and the widgets must exist before the refresh calls at the end, which use them without null
// checks.
CommandBar::CommandBar(AppState& state, QWidget* parent) : QWidget(parent), state_(&state) {
  setObjectName(QStringLiteral("commandBar"));
  AccessibleValue::serve(QStringLiteral("TarnwickIconButton"), QAccessible::Button);
  setFixedHeight(ruleHeight + stripHeight);
  UIStore& ui = *state.ui;
  const SettingsStore& settings = *state.settings;

  auto* row = new QHBoxLayout(this);
  // The top margin keeps the row clear of the hairline that paintEvent() draws there: 1 for the
  // rule plus 32 for the strip gives the fixed height of 33.
  row->setContentsMargins(inset, ruleHeight, inset, 0);
  row->setSpacing(spacing);

  auto* chips = new ChipsToggle(this);
  chipsToggle_ = chips;
  // Writes the store and leaves the button alone; UIStore::changed leads to refresh(), which
  // updates the button.
  connect(chips, &QAbstractButton::clicked, this, [this] {
    if (state_) state_->ui->setChipsCollapsed(!state_->ui->chipsCollapsed());
  });
  row->addWidget(chips);

  documentLabel_ = new QWidget(this);
  documentLabel_->setObjectName(QStringLiteral("documentLabel"));
  documentLabel_->setToolTip(QStringLiteral("Current document and reading location"));
  // It gives way first when the window narrows; the right group never does.
  documentLabel_->setMaximumWidth(documentLabelMaxWidth);
  auto* labelRow = new QHBoxLayout(documentLabel_);
  labelRow->setContentsMargins(0, 0, 0, 0);
  labelRow->setSpacing(5);
  labelRow->addWidget(new Dot(documentLabel_));
  documentTitle_ = new ElidedLabel(QString(), Qt::ElideRight, documentLabel_);
  documentTitle_->setFont(FontToken::ui11Semibold());
  documentTitle_->setColor(withOpacity(Palette::ink(), 0.9));
  labelRow->addWidget(documentTitle_, 1);
  row->addWidget(documentLabel_);

  threadCounter_ = new CountPill(QStringLiteral("bubble.left.and.bubble.right"), systemCyan, this);
  threadCounter_->setObjectName(QStringLiteral("threadCounter"));
  threadCounter_->setToolTip(QStringLiteral("Threads"));
  // Hidden until refreshThreadCount() finds at least one thread.
  threadCounter_->hide();
  connect(threadCounter_, &QAbstractButton::clicked, this, [this] {
    if (!state_) return;
    state_->ui->setShowAgentPanel(true);
    state_->ui->setSidePanelTab(SidePanelTab::threads);
    state_->statusStore->setCurrent(QStringLiteral("Threads"));
  });
  row->addWidget(threadCounter_);
  // Expanding, so it takes up spare width and pushes the right group to the far edge. The pointer
  // is kept because placePlayerBar() later changes this item's width and reads its geometry.
  gap_ = new QSpacerItem(minimumGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
  row->addItem(gap_);

  rightGroup_ = new QWidget(this);
  rightGroup_->setObjectName(QStringLiteral("rightGroup"));
  rightGroup_->setFixedHeight(groupHeight);
  rightGroup_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* group = new QHBoxLayout(rightGroup_);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(spacing);
  // Ties the group's size to its layout's hint. When the page label grows or the page and zoom
  // buttons disappear, the group resizes itself and the rest of the row takes up the difference.
  group->setSizeConstraint(QLayout::SetFixedSize);
  row->addWidget(rightGroup_);

  // The trailing space is part of the prefill, so a number can be typed straight after the
  // command.
  pageButton_ = addPrefillButton(QStringLiteral(":p "), QStringLiteral("Go to page"));
  zoomButton_ = addPrefillButton(QStringLiteral(":zoom "), QStringLiteral("Set zoom"));
  group->addWidget(new BarDivider(rightGroup_));

  xrayButton_ = new TarnwickIconButton(QStringLiteral("sparkle.magnifyingglass"), QString(), buttonSize, rightGroup_);
  xrayButton_->setObjectName(QStringLiteral("xrayButton"));
  // The filter and the active entry are cleared before the view is made visible, so reopening it
  // does not bring back the previous search or selection.
  connect(xrayButton_, &QAbstractButton::clicked, this, [this] {
    if (!state_) return;
    XRayStore& xray = *state_->xray;
    if (xray.isVisible()) {
      xray.close();
      return;
    }
    xray.setFilterQuery(QString());
    xray.setActiveEntry(std::nullopt);
    xray.setVisible(true);
  });
  group->addWidget(xrayButton_);

  statusButton_ = new TarnwickIconButton(QStringLiteral("info.circle"), QStringLiteral("Open status history"),
                                         buttonSize, rightGroup_);
  statusButton_->setObjectName(QStringLiteral("statusButton"));
  statusButton_->setAccessibleName(QStringLiteral("Tarnwick status"));
  // Works as a toggle for the history alone: if another modal is active, it is replaced by the
  // history rather than closed.
  connect(statusButton_, &QAbstractButton::clicked, this, [this] {
    if (!state_) return;
    UIStore& ui = *state_->ui;
    const bool open = ui.activeModal() == ActiveModal::statusHistory;
    ui.setActiveModal(open ? std::nullopt : std::optional(ActiveModal::statusHistory));
  });
  group->addWidget(statusButton_);

  // Must stay the first tool added: refresh() updates toolButtons_[0] as the audio button, and
  // eventFilter() treats the first tool as the one that announces narration.
  TarnwickIconButton* audio =
      addTool(QStringLiteral("speaker.wave.2"), QStringLiteral("Show audio controls"), QStringLiteral("⌘⇧S"));
  connect(audio, &QAbstractButton::clicked, this, [this] {
    // The speaker speaks: the page starts at once (or the voice stops when its panel shows).
    if (state_) state_->playCurrentPageVoice(true);
  });
  // The pointer on it is the first sign of narration: the speech service starts then.
  audio->installEventFilter(this);
  TarnwickIconButton* speedReader = addTool(QStringLiteral("text.line.first.and.arrowtriangle.forward"),
                                            QStringLiteral("Open speed reader"), QString());
  connect(speedReader, &QAbstractButton::clicked, this, [this] {
    // The reader's defaults: the current page at its usual rate.
    if (state_) state_->speedReaderController->start(QString(), state_->speedReaderRuntime());
  });
  TarnwickIconButton* theme =
      addTool(QStringLiteral("sun.max"), QStringLiteral("Toggle theme (t)"), QStringLiteral("⌘⌥T"));
  connect(theme, &QAbstractButton::clicked, this, [this] {
    if (state_) state_->uiController->toggleDarkMode(*state_->ui, *state_->statusStore);
  });
  // No badge: the chord the design shows here toggles the study panel, not the activity bar, and
  // the bar's own key is in the tooltip.
  TarnwickIconButton* activityBar =
      addTool(QStringLiteral("sidebar.right"), QStringLiteral("Toggle activity bar (P)"), QString());
  connect(activityBar, &QAbstractButton::clicked, this, [this] {
    if (state_) state_->ui->setActivityBarVisible(!state_->ui->activityBarVisible());
  });
  TarnwickIconButton* settingsButton =
      addTool(QStringLiteral("gearshape"), QStringLiteral("Open settings"), QStringLiteral("⌘,"));
  connect(settingsButton, &QAbstractButton::clicked, this, [this] {
    if (state_) state_->ui->setActiveModal(ActiveModal::settings);
  });
  // A prompt, not a keyboard: the keyboard is the shortcut sheet's, beside it.
  TarnwickIconButton* omnibar = addTool(
      QStringLiteral("chevron.right.2"),
      QStringLiteral("Open Tarnwick (") + ShortcutNotation::linuxLabel(QStringLiteral("⌘K")) + QStringLiteral(")"),
      QStringLiteral("⌘K"));
  // Shares the route of the page and zoom buttons, with an empty prefill.
  connect(omnibar, &QAbstractButton::clicked, this, [this] { prefillOmnibar(QString()); });
  TarnwickIconButton* shortcuts =
      addTool(QStringLiteral("keyboard"), QStringLiteral("Keyboard shortcuts (?)"), QString());
  connect(shortcuts, &QAbstractButton::clicked, this, [this] {
    if (state_) state_->toggleHotkeysSheet();
  });

  // In the strip's middle, between the document and the right group, while the voice panel shows:
  // it takes its room there and covers neither the page position nor a button.
  playerBar_ =
      new AudioPlayerBar(*state.voiceStore, ui, settings, AudioPlayerBar::actionsFor(state), Clock::shared(), this);
  // The player is not in the row layout, so nothing would move it when its size or visibility
  // changes. The filter passes those events to placePlayerBar().
  playerBar_->installEventFilter(this);

  // Four sources share one full refresh, while X-Ray and the thread count have their own, so their
  // changes do not touch the other widgets.
  connect(&ui, &UIStore::changed, this, &CommandBar::refresh);
  connect(state.documents.get(), &DocumentStore::driverChanged, this, &CommandBar::refresh);
  connect(state.xray.get(), &Store::changed, this, &CommandBar::refreshXRay);
  connect(state.voiceStore.get(), &Store::changed, this, &CommandBar::refresh);
  connect(state.statusStore.get(), &StatusStore::changed, this, &CommandBar::refresh);
  connect(state.passageThreads.get(), &Store::changed, this, &CommandBar::refreshThreadCount);
  // The signals report later changes, so the first state has to be read here.
  refresh();
  refreshXRay();
  refreshThreadCount();
}

// The button is created without text; refresh() supplies the page or zoom figure. Buttons appear
// in the order of the calls.
TarnwickPlainButton* CommandBar::addPrefillButton(const QString& prefill, const QString& help) {
  auto* button = new TarnwickPlainButton(QString(), rightGroup_);
  button->setFont(FontToken::ui12Semibold());
  button->setForeground(withOpacity(Palette::mutedInk(), 0.88));
  button->setToolTip(help + QStringLiteral(" in Tarnwick"));
  // Trimmed for the spoken description, whereas the click handler keeps the text with its trailing
  // space.
  button->setAccessibleDescription(QStringLiteral("Opens Tarnwick with ") + prefill.trimmed() +
                                   QStringLiteral(" prefilled"));
  connect(button, &QAbstractButton::clicked, this, [this, prefill] { prefillOmnibar(prefill); });
  rightGroup_->layout()->addWidget(button);
  return button;
}

// The position in toolButtons_ is the order of the calls, and other methods and callers rely on
// it. An empty design shortcut means no badge.
TarnwickIconButton* CommandBar::addTool(const QString& symbol, const QString& label, const QString& designShortcut) {
  auto* button = new TarnwickIconButton(symbol, label, buttonSize, rightGroup_);
  button->setForeground(withOpacity(Palette::mutedInk(), 0.86));
  rightGroup_->layout()->addWidget(button);
  toolButtons_.append(button);
  ModifierShortcutHint* hint = nullptr;
  if (!designShortcut.isEmpty() && state_) {
    hint = new ModifierShortcutHint(button, *state_->ui, *state_->settings, designShortcut,
                                    ShortcutHintModifier::command, Qt::AlignTop | Qt::AlignRight);
  }
  // Appended even when null, so the two lists keep the same indices: the theme tool at 2 finds its
  // badge at 2, and the speed reader at 1 finds null.
  toolHints_.append(hint);
  return button;
}

// An index out of range gives the same null as a tool without a badge, so callers cannot tell the
// two apart.
ModifierShortcutHint* CommandBar::toolHint(int index) const {
  return index >= 0 && index < toolHints_.size() ? toolHints_[index] : nullptr;
}

void CommandBar::prefillOmnibar(const QString& text) {
  if (state_) state_->openOmnibar(text);
}

// The pill's width depends on its text, so going from 9 to 10 needs more room; updateGeometry()
// has the row read the hint again.
void CommandBar::refreshThreadCount() {
  if (!state_) return;
  const qsizetype count = state_->passageThreads->threads().size();
  threadCounter_->setText(QString::number(count));
  threadCounter_->setVisible(count > 0);
  threadCounter_->updateGeometry();
}

// The markers are removed wherever they occur, not just at the start, and each slash is replaced.
// Text with none of them, including an empty string, comes back unchanged.
QString CommandBar::pageLabelText(const QString& viewportPageText) {
  QString text = viewportPageText;
  text.replace(QStringLiteral("p."), QString());
  text.replace(QStringLiteral("c."), QString());
  text.replace(QStringLiteral("/"), QStringLiteral(" of "));
  return text;
}

// Indexing is tested first, so a store that is not ready because it is still indexing reports the
// work in progress. With one entry and the view closed, the result is "Document X-Ray · 1 entity
// available", then "Click to show entities." on a second line.
QString CommandBar::xrayHelpText(const XRayStore& xray) {
  if (xray.isIndexing()) return QStringLiteral("Document X-Ray is indexing entities");
  if (!xray.isReady()) return QStringLiteral("Document X-Ray is not available yet");
  const qsizetype count = xray.entries().size();
  const QString available = count == 1 ? QStringLiteral("1 entity available")
                                       : QString::number(count) + QStringLiteral(" entities available");
  return QStringLiteral("Document X-Ray · ") + available + QStringLiteral("\nClick to ") +
         (xray.isVisible() ? QStringLiteral("hide") : QStringLiteral("show")) + QStringLiteral(" entities.");
}

// Tests the states in the same order as xrayHelpText(), so the tooltip and the accessible value
// describe the same state.
QString CommandBar::xrayAccessibilityValue(const XRayStore& xray) {
  if (xray.isIndexing()) return QStringLiteral("Indexing");
  if (!xray.isReady()) return QStringLiteral("Unavailable");
  return QString::number(xray.entries().size()) + QStringLiteral(" entities");
}

// Copies everything afresh whichever store changed, so it can be called at any time and repeated
// without effect. Keep store writes out of it: it runs on store signals, and a write could call it
// again.
void CommandBar::refresh() {
  if (!state_) return;
  const UIStore& ui = *state_->ui;
  const VoiceStore& voice = *state_->voiceStore;

  // The member has the base type because ChipsToggle is private to this source. The cast holds as
  // long as the constructor assigns nothing else to it.
  static_cast<ChipsToggle*>(chipsToggle_)->setShowsChips(!ui.chipsCollapsed());
  // Null when no document is open; the title then falls back to a fixed text and the page and zoom
  // buttons are hidden.
  const DocumentDriverPtr& driver = state_->documents->driver();
  documentTitle_->setText(driver ? driver->title() : QStringLiteral("No document"));
  // The last tab's figures mean nothing once it has closed.
  pageButton_->setVisible(driver != nullptr);
  zoomButton_->setVisible(driver != nullptr);
  pageButton_->setText(pageLabelText(ui.viewportPageText()));
  zoomButton_->setText(ui.viewportZoomText());

  // Preparing speech counts as busy, whether loading or generating; playback by itself does not
  // change the status button.
  const bool narrationBusy = voice.loading() || voice.generating();
  statusButton_->setSymbol(narrationBusy ? QStringLiteral("waveform.path.ecg") : QStringLiteral("info.circle"));
  statusButton_->setForeground(narrationBusy ? accentColor() : withOpacity(Palette::mutedInk(), 0.86));
  // Taken from the store rather than from the click, so the highlight also goes out when the
  // history is closed from elsewhere.
  statusButton_->setActive(ui.activeModal() == ActiveModal::statusHistory);
  AccessibleValue::set(*statusButton_, state_->statusStore->current());

  TarnwickIconButton* audio = toolButtons_[0];
  // While the voice speaks the speaker shows it sounding: a crossed-out one would read as muted.
  audio->setSymbol(voice.visible() && voice.playing() ? QStringLiteral("speaker.wave.2.fill")
                   : voice.visible()                  ? QStringLiteral("speaker.slash.fill")
                                                      : QStringLiteral("speaker.wave.2"));
  // The label follows the panel's visibility alone, while the symbol also tells whether the voice
  // is playing.
  audio->setLabel(voice.visible() ? QStringLiteral("Hide audio controls") : QStringLiteral("Show audio controls"));
}

void CommandBar::refreshXRay() {
  if (!state_) return;
  const XRayStore& xray = *state_->xray;
  xrayButton_->setSymbol(xray.isIndexing() ? QStringLiteral("sparkles") : QStringLiteral("sparkle.magnifyingglass"));
  xrayButton_->setLabel(xrayHelpText(xray));
  // The name stays constant while the changing state goes into the accessible value.
  xrayButton_->setAccessibleName(QStringLiteral("Document X-Ray"));
  AccessibleValue::set(*xrayButton_, xrayAccessibilityValue(xray));
  // Purple covers both work in progress and an open view. Otherwise the button is muted, at 0.9
  // when ready and fainter, at 0.4, when there is nothing to open.
  if (xray.isIndexing() || xray.isVisible()) {
    xrayButton_->setForeground(systemPurple);
  } else {
    xrayButton_->setForeground(withOpacity(Palette::mutedInk(), xray.isReady() ? 0.9 : 0.4));
  }
  xrayButton_->setActive(xray.isVisible());
  // Disabled just when the store is neither indexing nor ready, which is when the tooltip says
  // that X-Ray is not available yet.
  xrayButton_->setEnabled(xray.isIndexing() || xray.isReady());
}

QSize CommandBar::sizeHint() const { return QSize(QWidget::sizeHint().width(), ruleHeight + stripHeight); }

void CommandBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, width(), ruleHeight), withOpacity(Palette::hairline().current(), 0.8));
  const QRect strip(0, ruleHeight, width(), stripHeight);
  // Runs from the strip's own top, below the rule, to its bottom: nearly opaque canvas fading to
  // faint black, 0.18 in dark mode and 0.04 otherwise.
  QLinearGradient shade(strip.topLeft(), strip.bottomLeft());
  shade.setColorAt(0, withOpacity(Palette::canvas().current(), 0.98));
  // Without application state the light shade is used, so painting still works after the state has
  // gone.
  const bool dark = state_ && state_->ui->isDarkMode();
  shade.setColorAt(1, withAlpha(Qt::black, dark ? 0.18 : 0.04));
  painter.fillRect(strip, shade);
}

void CommandBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Read for the command text as it is now; nothing shows them yet.
  if (state_) cachedSuggestions_ = router_.suggestions(state_->commandText(), suggestionLimit);
  placePlayerBar();
}

void CommandBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width moves or resizes the gap, so the player has to be centred again.
  placePlayerBar();
}

// Observes without consuming: the result comes from the base class, so the watched widgets still
// handle their own events.
bool CommandBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter && state_ && !toolButtons_.isEmpty() && watched == toolButtons_.first()) {
    state_->anticipateSpeech();
  }
  // The player changes its size as its controls change, and shows and hides itself.
  if (watched == playerBar_ &&
      (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    placePlayerBar();
  }
  return QWidget::eventFilter(watched, event);
}

void CommandBar::placePlayerBar() {
  // Resizing the gap and moving the player can bring resize or layout events back here, so the
  // flag stops a nested run. The pointer checks cover events that arrive during construction,
  // before the player or the gap exists.
  if (!playerBar_ || !gap_ || placingPlayer_) return;
  placingPlayer_ = true;
  // The gap between the document and the right group widens to the player while it shows (the
  // document label gives way, the right group never does); the player stands in its middle.
  const bool shown = !playerBar_->isHidden();
  // A player 300 wide asks for 300 + 2 * 12 = 324, a full spacing on each side; a hidden one
  // leaves 6. Visibility was taken from isHidden(), so a player that has been shown counts even
  // while the bar itself is not yet on screen.
  const int wanted = shown ? playerBar_->sizeHint().width() + 2 * spacing : minimumGap;
  // Changing a spacer does not by itself make the layout recompute, hence the invalidate. Skipping
  // an unchanged width avoids needless layout passes.
  if (gap_->sizeHint().width() != wanted) {
    gap_->changeSize(wanted, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    layout()->invalidate();
  }
  // Forces the pending layout now, because the gap's geometry is read just below and would
  // otherwise still be the old one.
  layout()->activate();
  if (shown) {
    const QRect room = gap_->geometry();
    // Keeps the spacing on both sides when the room is tight: 200 of room leaves 176 for the
    // player. The lower bound of 0 prevents a negative width when the room is under 24.
    const QSize size = playerBar_->sizeHint().boundedTo(QSize(std::max(room.width() - 2 * spacing, 0), stripHeight));
    // Centred in the gap and in the strip below the rule. With the gap at 300 and 324 wide, a
    // player of 300 by 28 lands at x = 300 + 12 = 312 and y = 1 + 2 = 3.
    playerBar_->setGeometry(QRect(
        QPoint(room.left() + (room.width() - size.width()) / 2, ruleHeight + (stripHeight - size.height()) / 2), size));
    // Placed by hand rather than by the layout, so it is brought above its siblings in case they
    // overlap.
    playerBar_->raise();
  }
  placingPlayer_ = false;
}
