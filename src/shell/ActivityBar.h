#pragma once

#include "app/state/ActiveModal.h"

#include <QList>
#include <QString>

#include <functional>

class StatusStore;
class UIStore;

// The column of buttons at the window's trailing edge: what each item shows, when it is marked
// active and what a click does. The widget draws from this and calls trigger().
namespace ActivityBar {

enum class Item {
  files,
  search,
  outline,
  quiz,
  audio,
  threads,
  progress,
  rectangleSelect,
  textBox,
  open,
  settings,
};

struct ItemInfo {
  Item item;
  QString symbol;
  QString tooltip;
  QString accessibleName;  // empty for the two small buttons, which speak through the tooltip
  QString badge;
  bool separatorBefore = false;
  bool stretchBefore = false;
  bool compact = false;  // 34 by 34, never marked with the accent bar
};

// Top to bottom.
const QList<ItemInfo>& items();
const ItemInfo& info(Item item);

bool isActive(Item item, const UIStore& ui);

struct Actions {
  UIStore* ui = nullptr;
  StatusStore* status = nullptr;
  std::function<void()> hideSidebar;
  std::function<void()> startVisualRegionSelection;
  std::function<void()> clearSelectedRegion;
  std::function<void()> startTextBoxPlacement;
  std::function<void()> refreshFlashcardCounts;
  std::function<void(const QString&)> openOmnibar;
  // The pointer is on the Audio item: narration may be wanted soon.
  std::function<void()> anticipateSpeech;

  void trigger(Item item) const;
};

}  // namespace ActivityBar
