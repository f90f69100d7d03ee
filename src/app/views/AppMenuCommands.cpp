#include "app/views/AppMenuCommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {
void setShortcut(QAction& action, const std::optional<AppMenuShortcut>& shortcut) {
  if (!shortcut) return;
  action.setShortcut(shortcut->keySequence());
  // The menus are the window's; their keys work wherever the focus is in it.
  action.setShortcutContext(Qt::WindowShortcut);
}
}  // namespace

AppMenuCommands::AppMenuCommands(std::unique_ptr<AppMenuTarget> target, QMenuBar& bar, QObject* parent)
    : QObject(parent), target_(std::move(target)) {
  AppMenuTarget& menuTarget = *target_;
  QMenu* file = bar.addMenu(QStringLiteral("File"));
  menus_ << file;
  QAction* newTab = file->addAction(QStringLiteral("New Tab"), [&menuTarget] { menuTarget.newTab(); });
  newTab->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_N));
  file->addSeparator();
  QAction* open = file->addAction(QStringLiteral("Open Tarnwick"), [&menuTarget] { menuTarget.openOmnibar({}); });
  open->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_P));
  QAction* quickOpen = file->addAction(QStringLiteral("Quick Open…"),
                                       [&menuTarget] { menuTarget.openOmnibar(QStringLiteral(":open ")); });
  quickOpen->setShortcut(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_P));
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("Quit"), [&menuTarget] { menuTarget.quit(); });
  quit->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q));
  quit->setMenuRole(QAction::QuitRole);

  for (const AppMenuSection* section : AppMenuSection::all()) menus_ << addSection(bar, *section);

  // "New Tab" is in File and Documents with the same keys: one of them owns the shortcut, or
  // neither fires (an ambiguous shortcut does nothing). The Documents entry shows the keys only.
  for (QAction* action : menus_[1]->actions()) {
    if (action->text() == QLatin1String("New Tab")) {
      action->setShortcut({});
      action->setShortcutVisibleInContextMenu(true);
      action->setText(QStringLiteral("New Tab\tCtrl+N"));
    }
  }
}

QMenu* AppMenuCommands::addSection(QMenuBar& bar, const AppMenuSection& section) {
  QMenu* menu = bar.addMenu(section.title);
  menu->setObjectName(section.id);
  AppMenuTarget& target = *target_;
  for (const AppMenuItem& item : section.items) {
    if (const auto* action = std::get_if<AppMenuItem::Action>(&item.kind)) {
      QAction* entry = menu->addAction(action->title, [&target, perform = action->perform] { perform(target); });
      setShortcut(*entry, action->shortcut);
    } else if (const auto* command = std::get_if<AppMenuItem::CommandTemplate>(&item.kind)) {
      QAction* entry = menu->addAction(command->title,
                                       [&target, text = command->commandTemplate] { target.prefillCommandBar(text); });
      setShortcut(*entry, command->shortcut);
    } else if (const auto* recent = std::get_if<AppMenuItem::RecentDocuments>(&item.kind)) {
      QMenu* submenu = menu->addMenu(recent->title);
      // Read afresh whenever it opens, so it shows the library as it is now.
      connect(submenu, &QMenu::aboutToShow, this,
              [submenu, &target, limit = recent->limit] { fillRecentDocuments(*submenu, target, limit); });
      fillRecentDocuments(*submenu, target, recent->limit);
    } else {
      menu->addSeparator();
    }
  }
  return menu;
}

QMenu* AppMenuCommands::menu(const QString& title) const {
  for (QMenu* menu : menus_) {
    if (menu->title() == title) return menu;
  }
  return nullptr;
}

void AppMenuCommands::fillRecentDocuments(QMenu& menu, AppMenuTarget& target, int limit) {
  menu.clear();
  const QList<AppMenuTarget::RecentDocument> documents = target.recentDocuments(limit);
  if (documents.isEmpty()) {
    QAction* none = menu.addAction(QString::fromLatin1(noRecentDocuments));
    none->setEnabled(false);
    return;
  }
  for (qsizetype i = 0; i < documents.size(); ++i) {
    menu.addAction(QStringLiteral("%1. %2").arg(i + 1).arg(documents[i].title),
                   [&target, source = documents[i].source] { target.openRecentDocument(source); });
  }
}
