#pragma once

#include "live/views/LivePanelActions.h"

#include <QPointer>
#include <QWidget>

class ActivitySpinner;
class ClampedTextLabel;
class LiveModeStore;
class QLineEdit;
class QVBoxLayout;
class TarnwickPlainButton;

// The top of a live panel: the session's name, renamed in place (every keystroke is written at
// once, so nothing typed is lost when the panel closes), the button that asks the model for a
// name and goals, and the first two goals.
class LiveSessionSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int shownGoals = 2;
  static constexpr int suggestSide = 18;
  static constexpr double suggestSpinnerScale = 0.58;
  static inline const QString untitledSession = QStringLiteral("Untitled Live session");

  LiveSessionSection(LiveModeStore& store, LivePanelActions actions, QWidget* parent = nullptr);

  // The stored name when it holds more than blanks, as stored; else "Untitled Live session".
  static QString displayedTitle(const QString& description);

  bool isEditingTitle() const { return editing_; }
  void beginTitleEditing();
  // Leaves the field; saves nothing, as every keystroke already did.
  void endTitleEditing();

  ClampedTextLabel* titleLabel() const { return title_; }
  QLineEdit* titleField() const { return field_; }
  TarnwickPlainButton* editButton() const { return edit_; }
  TarnwickPlainButton* doneButton() const { return done_; }
  TarnwickPlainButton* suggestButton() const { return suggest_; }
  ActivitySpinner* suggestSpinner() const { return spinner_; }
  // The goal texts listed.
  QStringList shownGoalTexts() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void focusTitleField();
  void showTitleForm();

  QPointer<LiveModeStore> store_;
  LivePanelActions actions_;
  bool editing_ = false;
  ClampedTextLabel* title_ = nullptr;
  TarnwickPlainButton* edit_ = nullptr;
  QLineEdit* field_ = nullptr;
  TarnwickPlainButton* done_ = nullptr;
  TarnwickPlainButton* suggest_ = nullptr;
  ActivitySpinner* spinner_ = nullptr;
  QWidget* goals_ = nullptr;
  QVBoxLayout* goalsLayout_ = nullptr;
  QStringList shownGoals_;
};
