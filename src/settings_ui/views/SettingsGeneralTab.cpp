#include "settings_ui/views/SettingsGeneralTab.h"

#include "app/AppState.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/tabs/FilePanels.h"
#include "live/records/LiveSessionStore.h"
#include "persistence/SettingsStore.h"
#include "platform/StandardFolders.h"
#include "settings_ui/views/SettingsSection.h"
#include "settings_ui/views/SettingsView.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

namespace {
QString standardizedFolderPath(const QString& path) {
  return StandardFolders::standardizedPath(QUrl::fromLocalFile(path));
}

// Where a dialog starts: the folder when something exists there, else the home folder.
QString existingOrHome(const QUrl& folder) {
  const QString path = StandardFolders::standardizedPath(folder);
  return QFileInfo::exists(path) ? path : StandardFolders::home();
}

QLineEdit* generalFolderField(const QString& text, const QString& placeholder, const char* name, QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(QLatin1String(name));
  field->setFont(FontToken::ui12());
  field->setPlaceholderText(placeholder);
  field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return field;
}

// "Use ..." buttons in the secondary text colour, "Choose..." buttons in the accent.
TarnwickPlainButton* generalTextButton(const QString& text, bool chooses, const char* name, QWidget* parent) {
  auto* button = new TarnwickPlainButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setFont(FontToken::ui11());
  button->setForeground(chooses ? DynamicColor{Palette::accent(), Palette::accent()} : Palette::mutedInk());
  button->setPadding(QMargins(4, 3, 4, 3));
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

ToneLabel* generalHelpLine(const QString& text, QWidget* parent) {
  return makeToneLabel(text, FontToken::ui10(), Palette::mutedInk(), "helpLine", parent, true);
}
}  // namespace

SettingsGeneralTab::SettingsGeneralTab(AppState& state, QWidget* parent)
    : QWidget(parent), state_(&state), settings_(*state.settings) {
  setObjectName(QStringLiteral("tabBody"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  column->addWidget(libraryCard());
  column->addWidget(documentCard());
  column->addWidget(bookStylesCard());
  column->addWidget(liveAudioCard());
  column->addWidget(liveSessionsCard());
  column->addWidget(readingCard());
  connect(&settings_, &SettingsStore::changed, this, [this] {
    followLibraryFolders();
    followFields();
  });
}

QWidget* SettingsGeneralTab::libraryCard() {
  SettingsSectionCard* card = settingsSection(QStringLiteral("Library Folders"));
  card->content()->addWidget(generalHelpLine(
      QStringLiteral("Tarnwick searches these folders and their subfolders from New Tab and the omnibar."), card));
  auto* list = new QVBoxLayout();
  list->setSpacing(8);
  libraryRows_ = new QVBoxLayout();
  libraryRows_->setSpacing(8);
  list->addLayout(libraryRows_);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  TarnwickPlainButton* useDefault = generalTextButton(QStringLiteral("Use ~/papers"), false, "useDefaultLibrary", card);
  connect(useDefault, &QAbstractButton::clicked, this, &SettingsGeneralTab::useDefaultLibraryFolder);
  buttons->addWidget(useDefault);
  TarnwickPlainButton* add = generalTextButton(QStringLiteral("Add Folder..."), true, "addLibraryFolder", card);
  connect(add, &QAbstractButton::clicked, this, [this] { addLibraryFolders(); });
  buttons->addWidget(add);
  buttons->addStretch(1);
  list->addLayout(buttons);
  card->content()->addLayout(list);
  followLibraryFolders();
  return card;
}

void SettingsGeneralTab::followLibraryFolders() {
  const QStringList folders = settings_.libraryDirectories();
  if (folders.size() == libraryFields_.size()) {
    for (qsizetype i = 0; i < folders.size(); ++i) {
      if (libraryFields_[i]->text() != folders[i]) libraryFields_[i]->setText(folders[i]);
    }
    return;
  }
  // Removing a row renumbers the rows below it: the rows are made again from the list. The old
  // ones go once control is back in the event loop, as the click that removed one is still on
  // its way out of a button among them.
  while (QLayoutItem* item = libraryRows_->takeAt(0)) {
    if (QWidget* row = item->widget()) {
      row->hide();
      row->deleteLater();
    }
    delete item;
  }
  libraryFields_.clear();
  for (qsizetype i = 0; i < folders.size(); ++i) {
    const int position = int(i);
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("libraryRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLineEdit* field = generalFolderField(folders[i], QStringLiteral("~/papers"), "libraryField", row);
    connect(field, &QLineEdit::textEdited, this, [this, position](const QString& text) {
      // A row whose entry is gone (a removal under way) writes nothing.
      QStringList current = settings_.libraryDirectories();
      if (position >= current.size()) return;
      current[position] = text;
      settings_.setLibraryDirectories(current);
    });
    layout->addWidget(field, 1);
    auto* remove = new TarnwickPlainButton(QString(), row);
    remove->setObjectName(QStringLiteral("removeLibraryFolder"));
    remove->setSymbol(QStringLiteral("minus.circle"));
    remove->setForeground(Palette::mutedInk());
    remove->setToolTip(QStringLiteral("Remove search folder"));
    remove->setAccessibleName(QStringLiteral("Remove search folder"));
    remove->setFixedSize(24, 24);
    const int side = remove->sizeHint().width();
    remove->setPadding(QMargins((24 - side) / 2, 0, 24 - side - (24 - side) / 2, 0));
    connect(remove, &QAbstractButton::clicked, this, [this, position] { removeLibraryFolder(position); });
    layout->addWidget(remove);
    libraryRows_->addWidget(row);
    libraryFields_.append(field);
  }
}

QList<QLineEdit*> SettingsGeneralTab::libraryFields() const { return libraryFields_; }

void SettingsGeneralTab::removeLibraryFolder(int position) {
  QStringList folders = settings_.libraryDirectories();
  if (position < 0 || position >= folders.size()) return;
  folders.removeAt(position);
  if (folders.isEmpty()) folders.append(SettingsStore::defaultLibraryDirectory());
  settings_.setLibraryDirectories(folders);
}

void SettingsGeneralTab::useDefaultLibraryFolder() {
  settings_.setLibraryDirectories({SettingsStore::defaultLibraryDirectory()});
}

QCoro::Task<> SettingsGeneralTab::addLibraryFolders() {
  const QPointer<SettingsGeneralTab> self(this);
  FilePanels* panels = state_ ? state_->filePanels() : nullptr;
  if (!panels) co_return;
  FolderPanelRequest request;
  request.title = QStringLiteral("Add Library Folders");
  request.prompt = QStringLiteral("Add");
  request.directory = existingOrHome(settings_.primaryLibraryDirectoryURL());
  auto choosing = panels->chooseFolders(request);
  const QStringList chosen = co_await choosing;
  if (!self || !state_ || chosen.isEmpty()) co_return;
  // A folder already listed, however it is written there ("~/papers"), is not added again.
  QSet<QString> known;
  for (const QUrl& folder : settings_.libraryDirectoryURLs()) known.insert(StandardFolders::standardizedPath(folder));
  QStringList folders = settings_.libraryDirectories();
  for (const QString& path : chosen) {
    const QString folder = standardizedFolderPath(path);
    if (known.contains(folder)) continue;
    known.insert(folder);
    folders.append(folder);
  }
  settings_.setLibraryDirectories(folders);
}

QWidget* SettingsGeneralTab::documentCard() {
  SettingsSectionCard* card = settingsSection(QStringLiteral("Document Folder"));
  card->content()->addWidget(
      generalHelpLine(QStringLiteral("Opened PDFs are copied here before Tarnwick works with them."), card));
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  documentField_ = generalFolderField(
      settings_.documentStorageDirectory(),
      StandardFolders::standardizedPath(SettingsStore::defaultDocumentStorageDirectory()), "documentField", card);
  connect(documentField_, &QLineEdit::textEdited, &settings_, &SettingsStore::setDocumentStorageDirectory);
  row->addWidget(documentField_, 1);
  TarnwickPlainButton* downloads = generalTextButton(QStringLiteral("Use Downloads"), false, "useDownloads", card);
  connect(downloads, &QAbstractButton::clicked, this, &SettingsGeneralTab::useDownloadsFolder);
  row->addWidget(downloads);
  TarnwickPlainButton* choose = generalTextButton(QStringLiteral("Choose..."), true, "chooseDocumentFolder", card);
  connect(choose, &QAbstractButton::clicked, this, [this] { chooseDocumentFolder(); });
  row->addWidget(choose);
  card->content()->addLayout(row);
  return card;
}

void SettingsGeneralTab::useDownloadsFolder() {
  settings_.setDocumentStorageDirectory(
      StandardFolders::standardizedPath(SettingsStore::defaultDocumentStorageDirectory()));
}

QCoro::Task<> SettingsGeneralTab::chooseDocumentFolder() {
  const QPointer<SettingsGeneralTab> self(this);
  FilePanels* panels = state_ ? state_->filePanels() : nullptr;
  if (!panels) co_return;
  FolderPanelRequest request;
  request.title = QStringLiteral("Choose Document Folder");
  request.prompt = QStringLiteral("Choose");
  // The configured folder, even one that does not exist yet.
  request.directory = StandardFolders::standardizedPath(settings_.documentStorageDirectoryURL());
  auto choosing = panels->chooseFolder(request);
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !state_ || !chosen || chosen->isEmpty()) co_return;
  settings_.setDocumentStorageDirectory(standardizedFolderPath(*chosen));
}

QWidget* SettingsGeneralTab::bookStylesCard() {
  return settingsSection(
      QStringLiteral("Books and Web Pages"),
      SettingsView::labeledToggleRow(
          bindSetting<bool>(settings_, &SettingsStore::useBookStyles, &SettingsStore::setUseBookStyles),
          SettingsView::toggleRowLabel(QStringLiteral("Use their own styles"),
                                       QStringLiteral("Shows each book and web page with its publisher's layout and "
                                                      "fonts, under your appearance and text size. Turn this off to "
                                                      "read them all in the reader's own style."))));
}

QWidget* SettingsGeneralTab::liveAudioCard() {
  return settingsSection(
      QStringLiteral("Live Session Audio"),
      SettingsView::labeledToggleRow(
          bindSetting<bool>(settings_, &SettingsStore::keepLiveSessionAudio, &SettingsStore::setKeepLiveSessionAudio),
          SettingsView::toggleRowLabel(QStringLiteral("Keep session audio"),
                                       QStringLiteral("Saves each recording (roughly 0.5 MB per minute) so a session "
                                                      "can be replayed or re-transcribed later. Turn this off to keep "
                                                      "transcripts only."))));
}

QWidget* SettingsGeneralTab::liveSessionsCard() {
  SettingsSectionCard* card = settingsSection(QStringLiteral("Live Sessions Folder"));
  card->content()->addWidget(generalHelpLine(
      QStringLiteral("Live recordings and transcripts are saved here. Sessions are shared across books."), card));
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  liveSessionsField_ = generalFolderField(
      settings_.liveSessionsDirectory(),
      StandardFolders::standardizedPath(LiveSessionStore::defaultSessionsDirectory()), "liveSessionsField", card);
  connect(liveSessionsField_, &QLineEdit::textEdited, &settings_, &SettingsStore::setLiveSessionsDirectory);
  row->addWidget(liveSessionsField_, 1);
  TarnwickPlainButton* useDefault =
      generalTextButton(QStringLiteral("Use Default"), false, "useDefaultLiveSessions", card);
  connect(useDefault, &QAbstractButton::clicked, this, &SettingsGeneralTab::useDefaultLiveSessionsFolder);
  row->addWidget(useDefault);
  TarnwickPlainButton* choose = generalTextButton(QStringLiteral("Choose..."), true, "chooseLiveSessionsFolder", card);
  connect(choose, &QAbstractButton::clicked, this, [this] { chooseLiveSessionsFolder(); });
  row->addWidget(choose);
  card->content()->addLayout(row);
  return card;
}

void SettingsGeneralTab::useDefaultLiveSessionsFolder() {
  settings_.setLiveSessionsDirectory(StandardFolders::standardizedPath(LiveSessionStore::defaultSessionsDirectory()));
}

QCoro::Task<> SettingsGeneralTab::chooseLiveSessionsFolder() {
  const QPointer<SettingsGeneralTab> self(this);
  FilePanels* panels = state_ ? state_->filePanels() : nullptr;
  if (!panels) co_return;
  FolderPanelRequest request;
  request.title = QStringLiteral("Choose Live Sessions Folder");
  request.prompt = QStringLiteral("Choose");
  request.directory = existingOrHome(settings_.liveSessionsDirectoryURL());
  auto choosing = panels->chooseFolder(request);
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !state_ || !chosen || chosen->isEmpty()) co_return;
  settings_.setLiveSessionsDirectory(standardizedFolderPath(*chosen));
}

QWidget* SettingsGeneralTab::readingCard() {
  return settingsSection(
      QStringLiteral("Reading"),
      SettingsView::labeledToggleRow(
          bindSetting<bool>(settings_, &SettingsStore::autoFlashcardsEnabled, &SettingsStore::setAutoFlashcardsEnabled),
          SettingsView::toggleRowLabel(QStringLiteral("Auto Flashcards"),
                                       QStringLiteral("Extract cards silently as you read each page."))));
}

void SettingsGeneralTab::followFields() {
  // Typing keeps its cursor: only a text changed elsewhere (a button, a reload) is set again.
  if (documentField_->text() != settings_.documentStorageDirectory())
    documentField_->setText(settings_.documentStorageDirectory());
  if (liveSessionsField_->text() != settings_.liveSessionsDirectory())
    liveSessionsField_->setText(settings_.liveSessionsDirectory());
}
