#pragma once

#include "app/views/controls/TarnwickPlainButton.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class AppState;
class QScrollArea;
class QShortcut;
class QStackedLayout;
class QVBoxLayout;

// One recent document of the home: its number ("1."), then its title over its source, each on
// one line cut at the end, the whole row a plain button.
class RecentHomeRow : public TarnwickPlainButton {
  Q_OBJECT
 public:
  static constexpr int numberWidth = 22;
  static constexpr int numberSpacing = 8;
  static constexpr int lineSpacing = 2;
  static constexpr int verticalPadding = 6;

  RecentHomeRow(int position, const QString& title, const QString& source, QWidget* parent = nullptr);

  QString numberText() const;
  const QString& title() const { return title_; }
  const QString& source() const { return source_; }
  // The title and source as drawn at the row's width.
  QString shownTitle() const;
  QString shownSource() const;

  // A long title or source gives way rather than widening the list.
  QSize minimumSizeHint() const override;

 protected:
  QSize labelSize() const override;
  void paintLabel(QPainter& painter, const QRectF& rect) override;

 private:
  qreal textWidth() const;

  int position_;
  QString title_;
  QString source_;
};

// The new-tab home, in the document area while no tab is open: "RECENTLY OPENED" with a New Tab
// button over the most recent documents (at most 24, numbered), each reopened by a click; with an
// empty library, a welcome that offers the open dialog (Ctrl+O, bound only there) and three
// keyboard hints. It shows the document store's library as it is and keeps nothing of its own.
class RecentHomeView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int rowLimit = 24;

  explicit RecentHomeView(AppState& state, QWidget* parent = nullptr);

  // Whether the home takes the document area's place: no tab, nothing being opened, and no
  // workspace being restored.
  static bool takesDocumentArea(const AppState& state);

  // The rows in order, the welcome (shown when the library is empty) and its parts.
  QList<RecentHomeRow*> rows() const;
  TarnwickPlainButton* newTabButton() const { return newTabButton_; }
  QWidget* welcome() const { return welcome_; }
  bool showsWelcome() const;
  TarnwickPlainButton* openDocumentButton() const { return openButton_; }
  // Ctrl+O, live only while the welcome is shown.
  QShortcut* openShortcut() const { return openShortcut_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* makeWelcome();

  AppState& state_;
  QStackedLayout* content_ = nullptr;
  QScrollArea* list_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QList<QPointer<RecentHomeRow>> rows_;
  TarnwickPlainButton* newTabButton_ = nullptr;
  QWidget* welcome_ = nullptr;
  TarnwickPlainButton* openButton_ = nullptr;
  QShortcut* openShortcut_ = nullptr;
};
