#pragma once

#include "app/state/ActiveModal.h"

#include <QHash>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

// Views the root window composes but that other parts of the program make: each part registers
// a factory under its slot (a modal's view under its kind of modal), and the root view asks for a
// fresh view when it needs one. A slot nobody filled yet gives no view.
enum class ViewSlot {
  studyPanel,
  commandBar,
  omnibar,
  liveOverlay,
  chipStrip,
  heatmap,
  threadMarks,
  marginCards,
  xrayPanel,
  editor,
  sidebarContent,
  findOverlay,
  regionOverlay,
  regionBanner,
  regionActionStrip,
  floatingRegion,
  regionOCRProgress,
  regionCopyToast,
  workspaceFiles,
  // The passage threads list of the reading progress panel.
  threadsList,
};

class ViewSlots {
 public:
  using Factory = std::function<QWidget*(QWidget* parent)>;

  void set(ViewSlot slot, Factory factory) { factories_.insert(int(slot), std::move(factory)); }
  bool has(ViewSlot slot) const { return factories_.contains(int(slot)); }
  // A new view for the slot, or null while the slot is empty.
  QWidget* make(ViewSlot slot, QWidget* parent) const {
    const auto found = factories_.find(int(slot));
    return found == factories_.end() ? nullptr : (*found)(parent);
  }

  // The view of a modal, made afresh at each opening.
  void set(ActiveModal modal, Factory factory) { modalFactories_.insert(int(modal), std::move(factory)); }
  bool has(ActiveModal modal) const { return modalFactories_.contains(int(modal)); }
  QWidget* make(ActiveModal modal, QWidget* parent) const {
    const auto found = modalFactories_.find(int(modal));
    return found == modalFactories_.end() ? nullptr : (*found)(parent);
  }

 private:
  QHash<int, Factory> factories_;
  QHash<int, Factory> modalFactories_;
};

// A view whose widget reaches past its panel by the room its own shadow takes: the root window
// puts the panel, not the widget, where the view belongs, and the shadow falls around it.
class ShadowedView {
 public:
  virtual ~ShadowedView() = default;
  virtual QMargins shadowMargins() const = 0;
};

// Stands in for a surface the reader opened whose view is not part of the program yet.
class UnavailablePanel : public QWidget {
  Q_OBJECT
 public:
  UnavailablePanel(std::function<void()> close, QWidget* parent = nullptr);
  static QString message() { return QStringLiteral("This part of Tarnwick is not available yet."); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
