#pragma once

#include "viewer/OutlineRows.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DocumentDriver;
class DocumentStore;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class UIStore;

// The rows the outline list shows, grown 250 at a time as the last one scrolls into view.
class OutlineListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { activeRole = Qt::UserRole + 1, levelRole, pageRole, hasChildrenRole };

  using QAbstractListModel::QAbstractListModel;

  // A new filtered list, shown up to `limit` rows.
  void reset(QList<Section> filtered, std::optional<QUuid> activeId, int limit);
  void setActiveSectionId(std::optional<QUuid> activeId);

  const QList<OutlineRow>& rows() const { return rows_; }
  const Section& section(int row) const { return rows_[row].section; }
  int limit() const { return limit_; }
  const std::optional<QUuid>& activeSectionId() const { return activeId_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  QList<Section> filtered_;
  QList<OutlineRow> rows_;
  int limit_ = OutlineRows::pageSize;
  std::optional<QUuid> activeId_;
};

// The outline sidebar: "OUTLINE", a filter field and the sections of the shown document indented
// by level, with the section of the current page marked; a click goes to the section's page. The
// sections are copied from the document store only when the tab, the number of sections or the
// indexing changes, so redraws never copy a long outline.
class OutlineView : public QWidget {
  Q_OBJECT
 public:
  // goToSection takes the section clicked.
  OutlineView(DocumentStore& documents, UIStore& ui, std::function<void(const Section&)> goToSection,
              QWidget* parent = nullptr);

  QLineEdit* filterField() const { return filter_; }
  QListView* list() const { return list_; }
  // The text shown in place of the list, or an empty text while the list is shown.
  QString emptyText() const;
  const OutlineListModel& model() const { return *model_; }
  // Goes to the section of the shown row.
  void select(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // firstRows: back to the first 250 rows.
  void refreshSections(bool force, bool firstRows);
  void observeStore();
  void rebuildRows(bool firstRows);
  void syncBody();

  QPointer<DocumentStore> documents_;
  QPointer<UIStore> ui_;
  std::function<void(const Section&)> goToSection_;
  OutlineRows cache_;
  // The driver whose sections are cached; held weakly, so a new driver never passes for it.
  std::weak_ptr<const DocumentDriver> cachedDriver_;
  bool hasCachedDriver_ = false;
  // What the store looked like last time, so each of its changes is told apart.
  std::optional<QUuid> lastTabId_;
  bool lastIndexing_ = false;
  qsizetype lastSectionCount_ = 0;
  QString lastPageText_;

  QLineEdit* filter_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QListView* list_ = nullptr;
  QLabel* empty_ = nullptr;
  OutlineListModel* model_ = nullptr;
};
