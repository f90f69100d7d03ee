/*
 * Runs the file and folder dialogs as coroutines: each method builds a dialog from its request,
 * opens it without blocking, waits for its finished signal and returns the chosen paths.
 * Cancelling gives an empty list or no value. Dialogs that return one path share
 * firstChosenPath(), while the two that return several wait on their own. In each case the dialog
 * is held by a QPointer, checked after the wait, read, and only then scheduled for deletion.
 * Requests are taken by value, so they stay alive in the coroutine while it is suspended.
 */
#include "documents/views/FileDialogPanels.h"

#include <QAbstractItemView>
#include <QCoroSignal>
#include <QFileInfo>
#include <QMimeDatabase>

FileOrFolderDialog::FileOrFolderDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {
  // The platform's dialog would not let files and folders be chosen together.
  setOption(QFileDialog::DontUseNativeDialog);
  // This mode is what allows several entries to be selected at once; folders among them are dealt
  // with in accept().
  setFileMode(QFileDialog::ExistingFiles);
  setAcceptMode(QFileDialog::AcceptOpen);
}

// Collects the selection as absolute paths without duplicates. A single entry that does not exist
// hands the whole attempt to QFileDialog::accept(), and chosenPaths_ is left as it was.
void FileOrFolderDialog::accept() {
  QStringList chosen;
  for (const QString& path : selectedFiles()) {
    const QFileInfo info(path);
    if (!info.exists()) {
      QFileDialog::accept();
      return;
    }
    const QString absolute = info.absoluteFilePath();
    if (!chosen.contains(absolute)) chosen.append(absolute);
  }
  if (chosen.isEmpty()) {
    QFileDialog::accept();
    return;
  }
  chosenPaths_ = chosen;
  // Calls QDialog's accept directly, because QFileDialog's would enter a chosen folder instead of
  // returning it.
  QDialog::accept();
}

namespace {
// Shows the dialog over the window and gives its first chosen path once accepted; none when it is
// cancelled or goes away while open.
QCoro::Task<std::optional<QString>> firstChosenPath(QPointer<QFileDialog> dialog) {
  // The wait on finished is set up before the dialog opens, so that its end cannot be missed.
  auto finishing = qCoro(dialog.data(), &QDialog::finished);
  dialog->open();
  const int result = co_await finishing;
  // The dialog may have been deleted during the wait, for example along with its parent window, so
  // nothing may be read from it before this check.
  if (!dialog) co_return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  // The coroutine can resume from within the dialog's own signal, so deletion is left to the event
  // loop. The paths were copied out first.
  dialog->deleteLater();
  if (result != QDialog::Accepted || chosen.isEmpty()) co_return std::nullopt;
  co_return chosen.first();
}
}  // namespace

FileDialogPanels::FileDialogPanels(QWidget* window) : window_(window) {}

QCoro::Task<QStringList> FileDialogPanels::chooseFilesAndFolders(OpenPanelRequest request) {
  QPointer<FileOrFolderDialog> dialog = new FileOrFolderDialog(window_, request.title);
  QStringList patterns;
  for (const QString& extension : request.extensions) patterns << QStringLiteral("*.") + extension;
  // Extensions "csv" and "txt" become the one filter "Documents (*.csv *.txt)"; with no extensions
  // no filter is set.
  if (!patterns.isEmpty()) dialog->setNameFilter(QStringLiteral("Documents (%1)").arg(patterns.join(QLatin1Char(' '))));
  if (!request.directory.isEmpty()) dialog->setDirectory(request.directory);

  auto finishing = qCoro(dialog.data(), &QDialog::finished);
  dialog->open();
  const int result = co_await finishing;
  if (!dialog) co_return QStringList();
  const QStringList chosen = result == QDialog::Accepted ? dialog->chosenPaths() : QStringList();
  dialog->deleteLater();
  co_return chosen;
}

QCoro::Task<std::optional<QString>> FileDialogPanels::chooseSaveLocation(SavePanelRequest request) {
  QPointer<QFileDialog> dialog = new QFileDialog(window_, request.title);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);
  // A type name "Table" with extension "csv" gives the filter "Table (*.csv)", and the default
  // suffix is added to a name typed without one.
  if (!request.extension.isEmpty()) {
    dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(request.typeName, request.extension));
    dialog->setDefaultSuffix(request.extension);
  }
  // The directory is set before the proposed name, so that a bare file name is placed in it.
  if (!request.directory.isEmpty()) dialog->setDirectory(request.directory);
  if (!request.proposedName.isEmpty()) dialog->selectFile(request.proposedName);

  // From here firstChosenPath() is in charge of the dialog: it opens it, waits and schedules its
  // deletion, so the pointer is not used again afterwards.
  auto choosing = firstChosenPath(dialog);
  co_return co_await choosing;
}

QCoro::Task<std::optional<QString>> FileDialogPanels::chooseOneFile(OneFilePanelRequest request) {
  QPointer<QFileDialog> dialog = new QFileDialog(window_, request.message);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);
  if (!request.mimeTypePrefix.isEmpty()) {
    // One filter of every matching type's patterns, rather than a list of hundreds of filters.
    QStringList patterns;
    // A prefix such as "image/" gathers the patterns of every MIME type whose name starts with it.
    // Different types can share a pattern, so repeats are dropped, and a prefix that matches
    // nothing leaves the dialog unfiltered.
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
      if (!type.name().startsWith(request.mimeTypePrefix)) continue;
      for (const QString& pattern : type.globPatterns()) {
        if (!patterns.contains(pattern)) patterns << pattern;
      }
    }
    if (!patterns.isEmpty()) dialog->setNameFilter(QStringLiteral("Files (%1)").arg(patterns.join(QLatin1Char(' '))));
  }

  auto choosing = firstChosenPath(dialog);
  const std::optional<QString> chosen = co_await choosing;
  if (!chosen) co_return std::nullopt;
  co_return QFileInfo(*chosen).absoluteFilePath();
}

QCoro::Task<std::optional<QString>> FileDialogPanels::chooseFolder(FolderPanelRequest request) {
  QPointer<QFileDialog> dialog = new QFileDialog(window_, request.title);
  // Qt's own dialog, like the open dialog: it offers a new-folder button everywhere.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::Directory);
  // Goes with the Directory mode above: files are hidden and only folders can be picked.
  dialog->setOption(QFileDialog::ShowDirsOnly);
  if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);
  if (!request.directory.isEmpty()) dialog->setDirectory(request.directory);

  auto choosing = firstChosenPath(dialog);
  co_return co_await choosing;
}

QCoro::Task<QStringList> FileDialogPanels::chooseFolders(FolderPanelRequest request) {
  QPointer<QFileDialog> dialog = new QFileDialog(window_, request.title);
  // Qt's own dialog: the platform's picks one folder only. Read-only, it offers no new folder.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setOption(QFileDialog::ReadOnly);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::Directory);
  if (!request.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.prompt);
  if (!request.directory.isEmpty()) dialog->setDirectory(request.directory);
  // Its folder lists take several folders, with Ctrl and Shift as everywhere.
  for (QAbstractItemView* list : dialog->findChildren<QAbstractItemView*>()) {
    // These are the object names Qt gives the file views in its own dialog. They exist only
    // because the native dialog was turned off above, and the name test leaves other item views,
    // such as the sidebar, alone.
    if (list->objectName() == QLatin1String("listView") || list->objectName() == QLatin1String("treeView")) {
      list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
  }

  // Waits here rather than through firstChosenPath(), which would keep just the first of the
  // folders.
  auto finishing = qCoro(dialog.data(), &QDialog::finished);
  dialog->open();
  const int result = co_await finishing;
  if (!dialog) co_return QStringList();
  QStringList chosen;
  if (result == QDialog::Accepted) {
    for (const QString& path : dialog->selectedFiles()) {
      const QFileInfo info(path);
      // Keeps existing folders only, each once by absolute path, in the order the dialog reports
      // them.
      if (info.isDir() && !chosen.contains(info.absoluteFilePath())) chosen.append(info.absoluteFilePath());
    }
  }
  dialog->deleteLater();
  co_return chosen;
}
