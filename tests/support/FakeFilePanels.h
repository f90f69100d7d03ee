/*
 * Stands in for the file dialogs: a call appends its request to that method's own list and returns
 * a copy of the matching answer, without awaiting anything. Answers are not used up, so one set
 * once serves later calls until the test changes it.
 */
#pragma once

#include "documents/tabs/FilePanels.h"

#include <QList>
#include <QStringList>

#include <optional>

// Dialogs that answer at once with what the test chose, and keep what they were asked.
class FakeFilePanels : public FilePanels {
 public:
  QCoro::Task<QStringList> chooseFilesAndFolders(OpenPanelRequest request) override {
    openRequests << request;
    // A copy: GCC 12 moves from a member named in co_return.
    QStringList chosen = toOpen;
    co_return chosen;
  }
  QCoro::Task<std::optional<QString>> chooseSaveLocation(SavePanelRequest request) override {
    saveRequests << request;
    // A local copy for the same reason as in chooseFilesAndFolders: moving out of the member would
    // spoil the answer for the next call.
    std::optional<QString> chosen = saveTo;
    co_return chosen;
  }

  QCoro::Task<std::optional<QString>> chooseOneFile(OneFilePanelRequest request) override {
    oneFileRequests << request;
    std::optional<QString> chosen = oneFile;
    co_return chosen;
  }

  QCoro::Task<std::optional<QString>> chooseFolder(FolderPanelRequest request) override {
    folderRequests << request;
    std::optional<QString> chosen = folder;
    co_return chosen;
  }

  // Has its own answer and record, `folders` and `foldersRequests`, apart from those of
  // chooseFolder, though both take the same request type.
  QCoro::Task<QStringList> chooseFolders(FolderPanelRequest request) override {
    foldersRequests << request;
    QStringList chosen = folders;
    co_return chosen;
  }

  QStringList toOpen;
  std::optional<QString> oneFile;
  QList<OneFilePanelRequest> oneFileRequests;
  std::optional<QString> saveTo;
  std::optional<QString> folder;
  QList<OpenPanelRequest> openRequests;
  QList<SavePanelRequest> saveRequests;
  QList<FolderPanelRequest> folderRequests;
  QStringList folders;
  QList<FolderPanelRequest> foldersRequests;
};
