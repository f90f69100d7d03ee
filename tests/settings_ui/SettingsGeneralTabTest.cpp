#include "SettingsWindowFixture.h"
#include "live/records/LiveSessionStore.h"
#include "platform/StandardFolders.h"
#include "settings_ui/views/SettingsGeneralTab.h"
#include "settings_ui/views/SettingsSection.h"
#include "settings_ui/views/TarnwickSettingsSwitch.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {
class SettingsGeneralTabTest : public SettingsWindowFixture {
 protected:
  SettingsGeneralTab* tab() {
    if (!view()) open();
    return view() ? qobject_cast<SettingsGeneralTab*>(view()->tabBody()) : nullptr;
  }
  static QString home(const QString& name = {}) {
    return name.isEmpty() ? TestEnvironment::home() : QDir(TestEnvironment::home()).filePath(name);
  }
  QStringList rowTexts() {
    QStringList texts;
    for (const QLineEdit* field : tab()->libraryFields()) texts << field->text();
    return texts;
  }
  QAbstractButton* removeButton(int row) {
    // The rows a removal replaced go once the event loop runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QAbstractButton*> buttons = tab()->findChildren<QAbstractButton*>("removeLibraryFolder");
    return row < buttons.size() ? buttons[row] : nullptr;
  }
  // The switch of the card with this title.
  TarnwickSettingsSwitch* switchOf(const QString& title) {
    for (SettingsSectionCard* card : tab()->findChildren<SettingsSectionCard*>()) {
      if (card->title() == title) return card->findChild<TarnwickSettingsSwitch*>();
    }
    return nullptr;
  }
};
}  // namespace

TEST_F(SettingsGeneralTabTest, TheSixCardsStandInOrder) {
  QStringList titles;
  for (const SettingsSectionCard* card : tab()->findChildren<SettingsSectionCard*>()) titles << card->title();
  EXPECT_EQ(titles, (QStringList{"Library Folders", "Document Folder", "Books and Web Pages", "Live Session Audio",
                                 "Live Sessions Folder", "Reading"}));
  EXPECT_EQ(rowTexts(), (QStringList{home("papers")})) << "the default list";
  EXPECT_EQ(removeButton(0)->toolTip(), "Remove search folder") << "even the only row has its button";
}

TEST_F(SettingsGeneralTabTest, RemovingRowsAndUsingPapersLeaveTheAbsolutePapersFolder) {
  tab();  // the opening reloads the settings: the list is set in the open window
  state->settings->setLibraryDirectories({"/srv/a", "/srv/b", "/srv/c"});
  removeButton(1)->click();
  EXPECT_EQ(rowTexts(), (QStringList{"/srv/a", "/srv/c"})) << "the rows below renumber";
  removeButton(1)->click();
  removeButton(0)->click();
  EXPECT_EQ(state->settings->libraryDirectories(), (QStringList{home("papers")})) << "expanded, not \"~/papers\"";
  EXPECT_EQ(rowTexts(), (QStringList{home("papers")}));

  state->settings->setLibraryDirectories({"/srv/a", "/srv/b", "/srv/c"});
  tab()->findChild<QAbstractButton*>("useDefaultLibrary")->click();
  EXPECT_EQ(state->settings->libraryDirectories(), (QStringList{home("papers")}));
  EXPECT_EQ(rowTexts().size(), 1);
}

TEST_F(SettingsGeneralTabTest, TypingIntoARowChangesThatEntryAlone) {
  tab();
  state->settings->setLibraryDirectories({"/srv/a", "/srv/b", "/srv/c"});
  QLineEdit* middle = tab()->libraryFields()[1];
  middle->selectAll();
  QTest::keyClicks(middle, "~/typed");
  EXPECT_EQ(state->settings->libraryDirectories(), (QStringList{"/srv/a", "~/typed", "/srv/c"}));
  EXPECT_EQ(tab()->libraryFields()[1], middle) << "the row being typed in stays";
}

TEST_F(SettingsGeneralTabTest, AddingFoldersAppendsOnlyThoseNotListedHoweverTheyAreWritten) {
  QDir().mkpath(home("papers"));
  QDir().mkpath(home("notes"));
  tab();
  state->settings->setLibraryDirectories({"~/papers", "/srv/a"});
  panels->folders = {home("papers") + "/", home("notes") + "/./"};
  tab()->findChild<QAbstractButton*>("addLibraryFolder")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(state->settings->libraryDirectories(), (QStringList{"~/papers", "/srv/a", home("notes")}));
  ASSERT_EQ(panels->foldersRequests.size(), 1);
  EXPECT_EQ(panels->foldersRequests[0].directory, home("papers")) << "the first library folder, which exists";

  // Cancelled: nothing changes; a first folder that does not exist starts the dialog at home.
  state->settings->setLibraryDirectories({"/srv/missing"});
  panels->folders = {};
  tab()->findChild<QAbstractButton*>("addLibraryFolder")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(state->settings->libraryDirectories(), (QStringList{"/srv/missing"}));
  EXPECT_EQ(panels->foldersRequests.last().directory, home());
}

TEST_F(SettingsGeneralTabTest, TheFolderFieldsShowTheirDefaultsAndTheChoosersStartWhereTheyShould) {
  const QString downloads = StandardFolders::standardizedPath(SettingsStore::defaultDocumentStorageDirectory());
  QLineEdit* documents = tab()->documentField();
  EXPECT_EQ(documents->placeholderText(), downloads);
  EXPECT_EQ(tab()->liveSessionsField()->placeholderText(),
            StandardFolders::standardizedPath(LiveSessionStore::defaultSessionsDirectory()));
  documents->selectAll();
  QTest::keyClick(documents, Qt::Key_Backspace);
  EXPECT_EQ(state->settings->documentStorageDirectory(), "");
  EXPECT_EQ(StandardFolders::standardizedPath(state->settings->documentStorageDirectoryURL()), downloads)
      << "an empty field means the Downloads folder";

  // Folders that do not exist: the document dialog still starts there, the live one at home.
  state->settings->setDocumentStorageDirectory("/srv/missing-documents");
  state->settings->setLiveSessionsDirectory("/srv/missing-sessions");
  tab()->findChild<QAbstractButton*>("chooseDocumentFolder")->click();
  tab()->findChild<QAbstractButton*>("chooseLiveSessionsFolder")->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(panels->folderRequests.size(), 2);
  EXPECT_EQ(panels->folderRequests[0].directory, "/srv/missing-documents");
  EXPECT_EQ(panels->folderRequests[1].directory, home());
  EXPECT_EQ(state->settings->documentStorageDirectory(), "/srv/missing-documents") << "cancelled: unchanged";
  EXPECT_EQ(state->settings->liveSessionsDirectory(), "/srv/missing-sessions");

  QDir().mkpath(home("sessions"));
  state->settings->setLiveSessionsDirectory(home("sessions"));
  panels->folder = home("chosen") + "/";
  tab()->findChild<QAbstractButton*>("chooseLiveSessionsFolder")->click();
  tab()->findChild<QAbstractButton*>("chooseDocumentFolder")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(panels->folderRequests[2].directory, home("sessions")) << "an existing folder starts there";
  EXPECT_EQ(state->settings->liveSessionsDirectory(), home("chosen"));
  EXPECT_EQ(state->settings->documentStorageDirectory(), home("chosen"));
  EXPECT_EQ(tab()->documentField()->text(), home("chosen")) << "the field follows";

  tab()->findChild<QAbstractButton*>("useDownloads")->click();
  tab()->findChild<QAbstractButton*>("useDefaultLiveSessions")->click();
  EXPECT_EQ(state->settings->documentStorageDirectory(), downloads);
  EXPECT_EQ(state->settings->liveSessionsDirectory(),
            StandardFolders::standardizedPath(LiveSessionStore::defaultSessionsDirectory()));
}

TEST_F(SettingsGeneralTabTest, TheSwitchesWriteAtOnceAndCancelTurnsAudioKeepingBackOn) {
  ASSERT_TRUE(state->settings->keepLiveSessionAudio());
  switchOf("Live Session Audio")->click();
  EXPECT_FALSE(state->settings->keepLiveSessionAudio()) << "in effect before any save";
  switchOf("Reading")->click();
  EXPECT_FALSE(state->settings->autoFlashcardsEnabled());
  ASSERT_TRUE(state->settings->useBookStyles());
  switchOf("Books and Web Pages")->click();
  EXPECT_FALSE(state->settings->useBookStyles()) << "the books' styles go at once";
  switchOf("Books and Web Pages")->click();
  view()->findChild<QAbstractButton*>("cancelButton")->click();
  EXPECT_TRUE(state->settings->keepLiveSessionAudio()) << "back to the file's (here the default) value at once";
  EXPECT_TRUE(state->settings->autoFlashcardsEnabled());
  EXPECT_TRUE(switchOf("Live Session Audio")->isOn()) << "and so on reopening";
}

TEST_F(SettingsGeneralTabTest, TheSpeedReadingSwitchWritesPhraseGroupingAndASaveKeepsIt) {
  open();
  sidebarTab("orp")->click();
  auto* grouping = view()->tabBody()->findChild<TarnwickSettingsSwitch*>();
  ASSERT_TRUE(grouping);
  EXPECT_FALSE(grouping->isOn());
  grouping->click();
  EXPECT_TRUE(state->settings->orpAutoModeEnabled());
  view()->findChild<QAbstractButton*>("saveButton")->click();
  EXPECT_TRUE(settingsFileText().contains("ORP_AUTO_MODE=true"));
  state->settings->load();
  EXPECT_TRUE(state->settings->orpAutoModeEnabled());
}
