#pragma once

#include "app/AppMenuCatalog.h"

#include <QObject>

#include <memory>

class QMenu;
class QMenuBar;

// The menu bar: a "File" menu (New Tab, Open Tarnwick, Quick Open…, Quit), then the five catalog
// sections in order. No entry is ever disabled; Open Recent is rebuilt each time it opens.
class AppMenuCommands : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* noRecentDocuments = "No Recent Documents";

  // Fills the bar; the target serves every entry for as long as this object lives.
  AppMenuCommands(std::unique_ptr<AppMenuTarget> target, QMenuBar& bar, QObject* parent = nullptr);

  // The top-level menu with this title, or null.
  QMenu* menu(const QString& title) const;
  // The entries of Open Recent as they stand now, in the given menu (emptied first).
  static void fillRecentDocuments(QMenu& menu, AppMenuTarget& target, int limit);

 private:
  QMenu* addSection(QMenuBar& bar, const AppMenuSection& section);

  std::unique_ptr<AppMenuTarget> target_;
  QList<QMenu*> menus_;
};
