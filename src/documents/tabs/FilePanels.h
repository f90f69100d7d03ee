#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// What an open dialog offers: several files and folders at once, of the types named.
struct OpenPanelRequest {
  QString title;
  // Lower-case extensions without the dot; folders are always offered.
  QStringList extensions;
  QString directory;
};

// What a save dialog offers: one file of one type, with a proposed name.
struct SavePanelRequest {
  QString title;
  // The label of the button that accepts.
  QString prompt;
  // The one type allowed: its name ("PDF") and lower-case extension ("pdf"), which a chosen
  // name is given when it has none.
  QString typeName;
  QString extension;
  QString directory;
  QString proposedName;
};

// What a dialog for one existing file offers: the files whose MIME type starts with a prefix.
struct OneFilePanelRequest {
  // Says what the file is for; the dialog's title.
  QString message;
  // The label of the button that accepts.
  QString prompt;
  // "audio/" offers every audio type.
  QString mimeTypePrefix;
};

// What a folder dialog offers: one existing folder, with new folders allowed.
struct FolderPanelRequest {
  QString title;
  // The label of the button that accepts.
  QString prompt;
  QString directory;
};

// The application's file dialogs. The widgets implement it; tests answer with a fake. Each call
// shows its dialog over the window and resumes once the user has chosen or cancelled.
class FilePanels {
 public:
  virtual ~FilePanels() = default;

  // The chosen files and folders, as absolute paths; empty when cancelled.
  virtual QCoro::Task<QStringList> chooseFilesAndFolders(OpenPanelRequest request) = 0;
  // The chosen file's absolute path; none when cancelled.
  virtual QCoro::Task<std::optional<QString>> chooseSaveLocation(SavePanelRequest request) = 0;
  // The chosen file's absolute path; none when cancelled.
  virtual QCoro::Task<std::optional<QString>> chooseOneFile(OneFilePanelRequest request) = 0;
  // The chosen folder's absolute path; none when cancelled.
  virtual QCoro::Task<std::optional<QString>> chooseFolder(FolderPanelRequest request) = 0;
  // Several existing folders at once, offering no new folder; their absolute paths in the order
  // chosen, empty when cancelled.
  virtual QCoro::Task<QStringList> chooseFolders(FolderPanelRequest request) = 0;
};
