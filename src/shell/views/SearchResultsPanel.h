#pragma once

#include "retrieval/DocumentSearchResult.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <functional>

class DocumentStore;
class QLabel;
class QListView;
class QStackedWidget;
class UIStore;

// The ranked hits the results list shows, in the store's order.
class SearchResultsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  void setResults(const QList<DocumentSearchResult>& results);
  const QList<DocumentSearchResult>& results() const { return results_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<DocumentSearchResult> results_;
};

// The sidebar's ranked page hits for the find text: "Type to search" for a blank query, the
// indexing progress while the page index is built (even over earlier hits), the hits as rows,
// or "No ranked page results.". It searches when shown, when the trimmed query changes and when
// indexing ends. A click marks the row selected and opens the hit.
class SearchResultsPanel : public QWidget {
  Q_OBJECT
 public:
  enum class State { typeToSearch, indexing, results, noResults };

  SearchResultsPanel(DocumentStore& documents, UIStore& ui,
                     std::function<void(const DocumentSearchResult&)> openSearchResult, QWidget* parent = nullptr);

  State state() const { return state_; }
  // The sentence shown in place of the rows; empty while the rows are shown.
  QString message() const;
  QListView* list() const { return list_; }
  const SearchResultsModel& model() const { return *model_; }
  // What a click on a row does.
  void activate(int row);

  // The badges of a row, in order: the page ("p.1" for page index 0), "SECTION" when the hit has a
  // heading, and the trimmed term in curly quotes unless it is blank.
  static QStringList badges(const DocumentSearchResult& result);

 private:
  void sync();
  void observeDocuments();

  QPointer<DocumentStore> documents_;
  QPointer<UIStore> ui_;
  std::function<void(const DocumentSearchResult&)> openSearchResult_;
  QString lastQuery_;
  bool lastIndexing_ = false;
  std::optional<int> lastSelected_;
  State state_ = State::typeToSearch;

  QStackedWidget* body_ = nullptr;
  QLabel* message_ = nullptr;
  QWidget* indexingRow_ = nullptr;
  QLabel* indexingLabel_ = nullptr;
  QListView* list_ = nullptr;
  SearchResultsModel* model_ = nullptr;
};
