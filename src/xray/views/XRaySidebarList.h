#pragma once

#include "artifacts/records/StudyArtifact.h"
#include "artifacts/records/StudyArtifactSuggestion.h"
#include "shell/views/PanelScrollerStyle.h"
#include "xray/XRayEntry.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <functional>
#include <limits>
#include <optional>

class XRayStore;

// One row of the X-Ray sidebar's list.
struct XRaySidebarRow {
  enum class Kind { suggestion, sectionHeader, artifact, entity, noResults };

  Kind kind = Kind::sectionHeader;
  // A section's title, or the no-results text.
  QString text;
  int count = 0;  // a section's
  std::optional<StudyArtifactSuggestion> suggestion;
  std::optional<StudyArtifact> artifact;
  std::optional<XRayEntry> entry;

  // Every field equal, the entry's too (entries compare by id alone).
  bool operator==(const XRaySidebarRow& other) const;

  // What the list shows of the store, in order: the suggested artifact; every artifact under
  // "Artifacts" (the query does not filter them); the people, places and organizations that
  // match the query, each under its section; and, when nothing matches a query that is not
  // empty as stored, `No results for "query"`.
  static QList<XRaySidebarRow> rowsOf(const XRayStore& store);
};

// The rows as a list model; a new list that equals the old one changes nothing, so the list keeps
// its place when the store changes elsewhere.
class XRaySidebarModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;

  const QList<XRaySidebarRow>& rows() const { return rows_; }
  // True when the rows changed.
  bool setRows(QList<XRaySidebarRow> rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<XRaySidebarRow> rows_;
};

// The list of the sidebar: the rows are drawn, never made as widgets, and only those in view are
// drawn, so an index of thousands of names opens at once. The suggested artifact's card, the one
// row with buttons of its own, is a widget over its row. Clicking an artifact or an entity row
// reports it; headers and the no-results text take no clicks. Its size hint is the height of all
// its rows, up to `maximumListHeight`.
class XRaySidebarList : public PanelRowList {
  Q_OBJECT
 public:
  static constexpr int unbounded = std::numeric_limits<int>::max();
  static constexpr int bottomPadding = 8;

  struct Actions {
    std::function<void(const StudyArtifact&)> selectArtifact;
    std::function<void(const XRayEntry&)> selectEntry;
    std::function<void()> dismissSuggestion;
    std::function<void(const StudyArtifactSuggestion&)> createSuggestedArtifact;
  };

  XRaySidebarList(Actions actions, int maximumListHeight, QWidget* parent = nullptr);

  XRaySidebarModel* rowModel() const { return model_; }
  void setRows(QList<XRaySidebarRow> rows);
  // The suggested artifact's card, while the list shows one.
  QWidget* suggestionCard() const;
  // The height all rows take at the present width, with the padding below them.
  int contentHeight() const;
  // The height of one row at the present width.
  int rowHeight(int row) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rowClicked(const QModelIndex& index);
  void placeSuggestionCard();

  Actions actions_;
  int maximumListHeight_;
  XRaySidebarModel* model_;
  int laidOutWidth_ = -1;
};

// Draws the rows of an XRaySidebarList: section headers, artifact and entity rows with their hover
// wash, and the no-results text.
class XRaySidebarDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit XRaySidebarDelegate(XRaySidebarList* list);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // A row's height at a list width.
  int rowHeight(const XRaySidebarRow& row, int width, const QModelIndex& index) const;

 private:
  XRaySidebarList* list_;
};
