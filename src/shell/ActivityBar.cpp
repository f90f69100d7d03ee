#include "shell/ActivityBar.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"

namespace ActivityBar {
namespace {

ItemInfo make(Item item, const char* symbol, const QString& title, const char* badge, bool named = true) {
  ItemInfo info{item, QString::fromLatin1(symbol), title, named ? title : QString(), QString::fromUtf8(badge)};
  return info;
}

std::optional<LeftSidebarTab> sidebarTab(Item item) {
  switch (item) {
    case Item::files: return LeftSidebarTab::files;
    case Item::search: return LeftSidebarTab::search;
    case Item::outline: return LeftSidebarTab::outline;
    default: return std::nullopt;
  }
}

std::optional<SidePanelTab> panelTab(Item item) {
  switch (item) {
    case Item::quiz: return SidePanelTab::quiz;
    case Item::audio: return SidePanelTab::audio;
    case Item::threads: return SidePanelTab::threads;
    case Item::progress: return SidePanelTab::progress;
    default: return std::nullopt;
  }
}

QString panelTitle(SidePanelTab tab) {
  switch (tab) {
    case SidePanelTab::quiz: return QStringLiteral("Quiz");
    case SidePanelTab::audio: return QStringLiteral("Audio");
    case SidePanelTab::threads: return QStringLiteral("Threads");
    case SidePanelTab::progress: return QStringLiteral("Progress");
  }
  return {};
}

}  // namespace

const QList<ItemInfo>& items() {
  static const QList<ItemInfo> all = [] {
    QList<ItemInfo> list;
    list << make(Item::files, "folder", QStringLiteral("Files"), "Ctrl+Alt+1")
         << make(Item::search, "magnifyingglass", QStringLiteral("Search"), "Ctrl+F")
         << make(Item::outline, "list.bullet.indent", QStringLiteral("Outline"), "O");
    const struct {
      Item item;
      const char* symbol;
    } study[] = {{Item::quiz, "checkmark.square"},
                 {Item::audio, "waveform"},
                 {Item::threads, "text.bubble"},
                 {Item::progress, "chart.bar.xaxis"}};
    for (int position = 0; position < 4; ++position) {
      const QString title = panelTitle(*panelTab(study[position].item)) + QStringLiteral(" panel");
      ItemInfo item = make(study[position].item, study[position].symbol, title, "");
      item.badge = QStringLiteral("Ctrl+Alt+") + QString::number(4 + position);
      item.separatorBefore = position == 0;
      list << item;
    }
    ItemInfo rectangle =
        make(Item::rectangleSelect, "rectangle.dashed", QStringLiteral("Rectangle select"), "Ctrl+Shift+R");
    rectangle.separatorBefore = true;
    list << rectangle << make(Item::textBox, "character.textbox", QStringLiteral("Text box"), "Ctrl+Alt+9");
    ItemInfo open =
        make(Item::open, "folder.badge.plus", QStringLiteral("Open a document with Tarnwick"), "Ctrl+Shift+P", false);
    open.separatorBefore = true;
    open.compact = true;
    ItemInfo settings = make(Item::settings, "gearshape", QStringLiteral("Settings"), "Ctrl+,", false);
    settings.stretchBefore = true;
    settings.compact = true;
    list << open << settings;
    return list;
  }();
  return all;
}

const ItemInfo& info(Item item) {
  for (const ItemInfo& each : items()) {
    if (each.item == item) return each;
  }
  return items().front();
}

bool isActive(Item item, const UIStore& ui) {
  if (const std::optional<LeftSidebarTab> tab = sidebarTab(item)) {
    if (!ui.findVisible() || ui.leftSidebarTab() != *tab) return false;
    return *tab != LeftSidebarTab::search || ui.searchPresentation() == SearchPresentation::sidebar;
  }
  if (const std::optional<SidePanelTab> tab = panelTab(item)) return ui.showAgentPanel() && ui.sidePanelTab() == *tab;
  switch (item) {
    case Item::rectangleSelect:
      return (ui.visualRegionSelectionMode() && ui.regionToolIntent() == RegionToolIntent::inspect) ||
             ui.visualRegionSelection().has_value();
    case Item::textBox: return ui.visualRegionSelectionMode() && ui.regionToolIntent() == RegionToolIntent::textBox;
    case Item::settings: return ui.activeModal() == ActiveModal::settings;
    default: return false;
  }
}

void Actions::trigger(Item item) const {
  if (!ui || !status) return;
  const bool active = isActive(item, *ui);
  if (const std::optional<LeftSidebarTab> tab = sidebarTab(item)) {
    if (active) {
      if (hideSidebar) hideSidebar();
      return;
    }
    ui->showDocumentSidebarTab(*tab);
    if (*tab == LeftSidebarTab::search) status->setCurrent(QStringLiteral("Search"));
    return;
  }
  if (const std::optional<SidePanelTab> tab = panelTab(item)) {
    const bool opened = ui->toggleStudyPanelTab(*tab);
    // The quiz tab shows the flashcard counts; they are made fresh as it opens.
    if (opened && *tab == SidePanelTab::quiz && refreshFlashcardCounts) refreshFlashcardCounts();
    status->setCurrent(panelTitle(*tab) + (opened ? QStringLiteral(" panel shown") : QStringLiteral(" panel hidden")));
    return;
  }
  const bool armed = ui->visualRegionSelectionMode();
  switch (item) {
    case Item::rectangleSelect:
      if (armed && ui->regionToolIntent() == RegionToolIntent::inspect) {
        if (clearSelectedRegion) clearSelectedRegion();
      } else if (startVisualRegionSelection) {
        startVisualRegionSelection();
      }
      break;
    case Item::textBox:
      if (armed && ui->regionToolIntent() == RegionToolIntent::textBox) {
        if (clearSelectedRegion) clearSelectedRegion();
      } else if (startTextBoxPlacement) {
        startTextBoxPlacement();
      }
      break;
    case Item::open:
      if (openOmnibar) openOmnibar(QStringLiteral(":open "));
      break;
    case Item::settings: ui->setActiveModal(active ? std::nullopt : std::optional(ActiveModal::settings)); break;
    default: break;
  }
}

}  // namespace ActivityBar
