#pragma once

#include "platform/desktop/FileManager.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// Stands in for the session bus while it lives: records every ShowItems request and every folder
// opened instead, and answers as told.
class FakeFileManager {
 public:
  explicit FakeFileManager(bool answers = true) : answers_(answers) {
    FileManager::setDesktop(FileManager::Desktop{[this](const QStringList& uris, std::function<void()> unanswered) {
                                                   shown.append(uris);
                                                   if (!answers_) unanswered();
                                                 },
                                                 [this](const QUrl& folder) { openedFolders.append(folder); }});
  }
  ~FakeFileManager() { FileManager::setDesktop(std::nullopt); }
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  QList<QStringList> shown;
  QList<QUrl> openedFolders;

 private:
  bool answers_;
};
