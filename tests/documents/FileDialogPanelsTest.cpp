/*
 * Drives real file dialogs through the coroutines that show them. Each test starts a request and
 * keeps its task, finds the dialog as a child of the test window, fills it in and accepts or
 * rejects it, and only then waits for the task's result. Waiting earlier would block, because the
 * result depends on the dialog being finished. Paths are made under the test home folder, which
 * the dialogs also start from.
 */
#include "DocumentControllerFixture.h"
#include "documents/views/FileDialogPanels.h"
#include "support/Waiting.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidget>

namespace {

// The window is declared before the panels that take its address, so it is built first and
// destroyed last.
class FileDialogPanelsTest : public DocumentControllerFixture {
 protected:
  // The dialog the panels showed over the window, once it is up.
  template <typename Dialog>
  Dialog* shownDialog() {
    // Looks the dialog up again on each try, since it may not exist yet when the request has just
    // started. The expectation does not end the test and the pointer can still be null after a
    // timeout, so callers assert on it before use.
    Dialog* dialog = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      dialog = window.findChild<Dialog*>();
      return dialog && dialog->isVisible();
    }));
    return dialog;
  }

  QWidget window;
  FileDialogPanels panels{&window};
};
}  // namespace

TEST_F(FileDialogPanelsTest, TheOpenDialogTakesAFolderAndTwoFilesTogether) {
  QDir().mkpath(path("Folder"));
  writeFile("a.md", "a\n");
  writePdf("b.pdf", 1);
  QStringList opened;
  DocumentRuntime bundle = runtime();
  bundle.filePanels = {&panels, &fixtureAlive};
  // Collects the targets instead of opening them, so the test sees just what the panel passes on.
  bundle.openTarget = [&opened](const QString& target) { opened << target; };

  QCoro::Task<> presenting = controller.presentOpenPanel(bundle);
  auto* dialog = shownDialog<FileOrFolderDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_TRUE(dialog->nameFilters().first().contains("*.epub"));
  dialog->setDirectory(TestEnvironment::home());
  // Quoted names separated by spaces are how the file dialog takes several entries in its name
  // field. One of the three is a folder, which the dialog has to accept next to files.
  dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"Folder\" \"a.md\" \"b.pdf\"");
  QPushButton* openButton = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  ASSERT_TRUE(openButton && openButton->isEnabled());
  openButton->click();
  QCoro::waitFor(presenting);

  // Sorted so that the check does not depend on the order in which the targets were opened.
  opened.sort();
  EXPECT_EQ(opened, (QStringList{path("Folder"), path("a.md"), path("b.pdf")}));
}

TEST_F(FileDialogPanelsTest, TheSaveDialogProposesTheNameAndGivesThePathOrNothing) {
  SavePanelRequest request;
  request.title = "Save Filled PDF";
  request.prompt = "Save";
  request.typeName = "PDF";
  request.extension = "pdf";
  request.directory = TestEnvironment::home();
  request.proposedName = "Form Filled.pdf";

  QCoro::Task<std::optional<QString>> saving = panels.chooseSaveLocation(request);
  auto* dialog = shownDialog<QFileDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Save Filled PDF");
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Save");
  EXPECT_EQ(dialog->nameFilters(), (QStringList{"PDF (*.pdf)"}));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  static_cast<QDialog*>(dialog)->accept();  // public there; runs the file dialog's own accept
  EXPECT_EQ(QCoro::waitFor(saving), path("Form Filled.pdf"));

  // The same request again, now refused: the result is an empty optional, not an empty path.
  QCoro::Task<std::optional<QString>> cancelling = panels.chooseSaveLocation(request);
  dialog = shownDialog<QFileDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  EXPECT_EQ(QCoro::waitFor(cancelling), std::nullopt);
}

TEST_F(FileDialogPanelsTest, TheFoldersDialogTakesSeveralFoldersAndOffersNoNewOne) {
  QDir().mkpath(path("One"));
  QDir().mkpath(path("Two"));
  FolderPanelRequest request;
  request.title = "Add Library Folders";
  request.prompt = "Add";
  request.directory = TestEnvironment::home();

  QCoro::Task<QStringList> choosing = panels.chooseFolders(request);
  auto* dialog = shownDialog<QFileDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Add");
  auto* newFolder = dialog->findChild<QToolButton*>("newFolderButton");
  // Either outcome will do: the button may be absent, or present but disabled.
  EXPECT_TRUE(!newFolder || !newFolder->isEnabled()) << "no folder is made from here";
  auto* list = dialog->findChild<QAbstractItemView*>("listView");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"One\" \"Two\"");
  // The accepting button keeps its standard role of Open although its label now reads "Add".
  QPushButton* add = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
  ASSERT_TRUE(add && add->isEnabled());
  add->click();
  EXPECT_EQ(QCoro::waitFor(choosing), (QStringList{path("One"), path("Two")}));

  QCoro::Task<QStringList> cancelling = panels.chooseFolders(request);
  dialog = shownDialog<QFileDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  // Here cancelling gives an empty list, where the save dialog gives no value.
  EXPECT_TRUE(QCoro::waitFor(cancelling).isEmpty());
}
