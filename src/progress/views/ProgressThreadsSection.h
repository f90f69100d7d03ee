#pragma once

#include "threads/records/PassageThread.h"

#include <QList>
#include <QWidget>

class AppState;
class ClampedTextLabel;
class PlainContentButton;
class QAbstractButton;
class QLineEdit;
class QVBoxLayout;
class TarnwickPlainButton;
class ToneLabel;

// One thread of the threads list: its page, comment count and date over its quote; a click goes to
// the page (and opens an active thread in the margin), and an active thread's button expands it.
class ProgressThreadCard : public QWidget {
  Q_OBJECT
 public:
  ProgressThreadCard(AppState& state, const PassageThread& thread, qsizetype commentCount, QWidget* parent);

  const PassageThread& thread() const { return thread_; }
  PlainContentButton* openButton() const { return open_; }
  // Null for an archived thread.
  QAbstractButton* expandButton() const { return expand_; }
  ToneLabel* pageBadge() const { return badge_; }
  ToneLabel* commentCount() const { return count_; }
  ToneLabel* date() const { return date_; }
  ClampedTextLabel* quote() const { return quote_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PassageThread thread_;
  PlainContentButton* open_ = nullptr;
  QAbstractButton* expand_ = nullptr;
  ToneLabel* badge_ = nullptr;
  ToneLabel* count_ = nullptr;
  ToneLabel* date_ = nullptr;
  ClampedTextLabel* quote_ = nullptr;
};

// The threads mode of the reading progress panel: a search over the threads' quotes and comments
// (the thread store's search text), the THREADS header with its switch to the archived threads,
// and the shown threads as cards, or a line saying why there are none. Rebuilt on every change
// of the thread and document stores; the cards are made again only when what they show changed.
class ProgressThreadsSection : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressThreadsSection(AppState& state, QWidget* parent = nullptr);

  bool showArchivedThreads() const { return showArchived_; }
  QLineEdit* searchField() const { return search_; }
  // Shown while the search text is not empty, spaces included.
  QAbstractButton* clearButton() const { return clear_; }
  TarnwickPlainButton* archiveSwitch() const { return switch_; }
  ToneLabel* emptyText() const { return empty_; }
  const QList<ProgressThreadCard*>& cards() const { return cards_; }

  void rebuild();

 private:
  // What one card shows; the cards are made again only when this changes.
  struct Shown {
    PassageThread thread;
    qsizetype commentCount = 0;
    bool operator==(const Shown&) const = default;
  };

  AppState& state_;
  bool showArchived_ = false;
  bool rebuilding_ = false;
  QLineEdit* search_ = nullptr;
  QAbstractButton* clear_ = nullptr;
  TarnwickPlainButton* switch_ = nullptr;
  ToneLabel* empty_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QList<Shown> shown_;
  QList<ProgressThreadCard*> cards_;
};
