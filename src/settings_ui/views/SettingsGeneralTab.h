#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppState;
class QLineEdit;
class QVBoxLayout;
class SettingsStore;

// The General tab of the settings window: where the application looks for and keeps files (the
// library folders that New Tab and the omnibar search, the folder opened PDFs are copied into,
// the live-sessions folder) and the switches for keeping live-session audio and for automatic
// flashcards. Every field holds whatever is typed, unchecked; the store resolves it when it is
// used or saved. The folder dialogs are the application's file panels; with none set they do
// nothing.
class SettingsGeneralTab : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsGeneralTab(AppState& state, QWidget* parent = nullptr);

  // The library rows' fields, top to bottom.
  QList<QLineEdit*> libraryFields() const;
  QLineEdit* documentField() const { return documentField_; }
  QLineEdit* liveSessionsField() const { return liveSessionsField_; }

  // The buttons' actions.
  void removeLibraryFolder(int position);
  void useDefaultLibraryFolder();
  QCoro::Task<> addLibraryFolders();
  void useDownloadsFolder();
  QCoro::Task<> chooseDocumentFolder();
  void useDefaultLiveSessionsFolder();
  QCoro::Task<> chooseLiveSessionsFolder();

 private:
  QWidget* libraryCard();
  QWidget* documentCard();
  QWidget* bookStylesCard();
  QWidget* liveAudioCard();
  QWidget* liveSessionsCard();
  QWidget* readingCard();
  // The library rows follow the list: rebuilt when its length changes, each field's text set when
  // its entry changed elsewhere (the one being typed in keeps its cursor).
  void followLibraryFolders();
  void followFields();

  QPointer<AppState> state_;
  SettingsStore& settings_;
  QVBoxLayout* libraryRows_ = nullptr;
  QList<QLineEdit*> libraryFields_;
  QLineEdit* documentField_ = nullptr;
  QLineEdit* liveSessionsField_ = nullptr;
};
