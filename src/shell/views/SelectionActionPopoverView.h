#pragma once

#include "shell/SelectionActionPopoverManager.h"

#include <QWidget>

class TarnwickPlainButton;

// The strip over a text selection: Narrate, Speed read, Define, Create thread and Ask. One strip
// serves every showing; each showing hands it the buttons bound to its selection.
class SelectionActionPopoverView : public QWidget {
  Q_OBJECT
 public:
  explicit SelectionActionPopoverView(SelectionActionPopoverManager::Buttons buttons = {}, QWidget* parent = nullptr);

  void setButtons(SelectionActionPopoverManager::Buttons buttons) { buttons_ = std::move(buttons); }
  // In order: Narrate, Speed read, Define, Create thread, Ask.
  const QList<TarnwickPlainButton*>& actionButtons() const { return actionButtons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SelectionActionPopoverManager::Buttons buttons_;
  QList<TarnwickPlainButton*> actionButtons_;
};

// Gives the manager its panel: one strip floating over the content of `window`, made on the first
// showing and kept, placed next to the selection and never taking the keyboard focus.
void installSelectionActionPanel(SelectionActionPopoverManager& manager, QWidget* window);
