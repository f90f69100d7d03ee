#pragma once

#include "documents/tabs/FilePanels.h"

#include <QFileDialog>
#include <QPointer>

// An open dialog that accepts files and folders together: Qt's dialogs pick either files or one
// folder, so its accept takes every existing entry chosen, whatever its kind. Only what does
// not exist goes to the dialog's own accept (which navigates or warns).
class FileOrFolderDialog : public QFileDialog {
  Q_OBJECT

 public:
  FileOrFolderDialog(QWidget* parent, const QString& caption);

  // The files and folders accepted, as absolute paths.
  const QStringList& chosenPaths() const { return chosenPaths_; }

  void accept() override;

 private:
  QStringList chosenPaths_;
};

// The file dialogs over the main window: window-modal, so the rest of the application keeps
// running while one shows.
class FileDialogPanels : public FilePanels {
 public:
  explicit FileDialogPanels(QWidget* window);

  QCoro::Task<QStringList> chooseFilesAndFolders(OpenPanelRequest request) override;
  QCoro::Task<std::optional<QString>> chooseSaveLocation(SavePanelRequest request) override;
  QCoro::Task<std::optional<QString>> chooseOneFile(OneFilePanelRequest request) override;
  QCoro::Task<std::optional<QString>> chooseFolder(FolderPanelRequest request) override;
  QCoro::Task<QStringList> chooseFolders(FolderPanelRequest request) override;

 private:
  QPointer<QWidget> window_;
};
