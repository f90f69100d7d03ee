#pragma once

#include "artifacts/records/StudyArtifact.h"
#include "artifacts/records/StudyArtifactSuggestion.h"
#include "shell/views/ViewSlots.h"
#include "xray/XRayEntry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;
class TarnwickPlainButton;
class ToneLabel;
class XRaySidebarList;
class XRayStore;

// The X-Ray of the open document: its study artifacts and its people, places and organizations,
// with the suggested artifact, an artifact being generated and a generation that failed. Docked, a
// card 300 wide that shows the list or one detail in its place; expanded, the content of the X-Ray
// modal with the list as a sidebar beside the detail. Everything it shows is read from the store
// and follows each change of it; each action changes the store or calls one of the callbacks. The
// panel paints its own rounded background and shadow, so its widget reaches past the panel by the
// shadow's room (shadowMargins()). Main thread only.
class XRayPanelView : public QWidget, public ShadowedView {
  Q_OBJECT
 public:
  static constexpr int dockedWidth = 300;
  static constexpr int expandedMinimumWidth = 720;
  static constexpr int expandedMinimumHeight = 520;
  static constexpr int sidebarWidth = 320;
  static constexpr double cornerRadius = 14;
  static constexpr int dockedListHeight = 420;
  static constexpr int dockedArtifactHeight = 500;
  static constexpr int dockedEntityHeight = 420;

  using JumpToPage = std::function<void(int page)>;  // 1-based
  using QuizArtifact = std::function<void(const StudyArtifact&)>;
  using CreateSuggestedArtifact = std::function<void(const StudyArtifactSuggestion&)>;

  // What fills the docked column, or the detail area beside the sidebar when expanded.
  enum class Content { generating, artifactError, artifactDetail, buildingIndex, entityDetail, sidebar, emptyDetail };
  // The first that applies: generating, a generation's error, the open artifact, (docked) the index
  // being built with nothing to list yet, the open entity, then the list (docked) or the empty
  // detail (expanded).
  static Content contentFor(const XRayStore& store, bool expanded);

  XRayPanelView(XRayStore& store, JumpToPage onJumpToPage, QuizArtifact onQuizArtifact,
                CreateSuggestedArtifact onCreateSuggestedArtifact, bool expanded, std::function<void()> onClose,
                std::function<void()> onExpand = {}, QWidget* parent = nullptr);

  bool isExpanded() const { return expanded_; }
  Content content() const { return shown_.content; }
  // The view in the docked column or the detail area; null while the docked column shows the list.
  QWidget* contentView() const { return contentView_; }
  XRaySidebarList* sidebarList() const { return list_; }
  QLineEdit* searchLineEdit() const { return search_; }
  QLabel* titleLabel() const { return title_; }
  // "· Indexing 12p…", "· 40 entities" or empty, as the header shows it.
  QString headerStatus() const;
  // Null when not shown.
  TarnwickPlainButton* expandButton() const { return expand_; }
  TarnwickPlainButton* closeButton() const { return close_; }

  // The rounded panel in the widget's coordinates.
  QRect panelRect() const;
  QMargins shadowMargins() const override;
  QSize sizeHint() const override;

  // The row label of an entity: its type's symbol, its name and "p.12 · 5 mentions".
  struct EntityRowLabel {
    QString symbol;
    QString name;
    QString line;
  };
  static EntityRowLabel entityRowLabel(const XRayEntry& entry);
  // A section header's two texts: the title upper-cased, and the count.
  static std::pair<QString, QString> sectionHeader(const QString& title, int count);
  // "person.fill", "mappin.fill", "building.2.fill"; "Person", "Place", "Organization".
  static QString entitySymbol(XRayEntityType type);
  static QString entityTypeLabel(XRayEntityType type);
  static QString artifactSymbol(StudyArtifactKind kind);
  // "Flow · p.12–14", "Comparison · p.4".
  static QString artifactSubtitle(const StudyArtifact& artifact);

  // What the rows and buttons do.
  void selectEntry(const XRayEntry& entry);
  void closeEntityDetail();
  void closeArtifactDetail();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Shown {
    Content content = Content::sidebar;
    std::optional<StudyArtifact> artifact;
    std::optional<XRayEntry> entry;
    QString error;
    bool operator==(const Shown& other) const;
  };

  void refresh();
  void refreshHeader();
  void refreshContent();

  // The pieces, in the order the panel stacks them.
  QWidget* panelHeader();
  QWidget* sidebar();
  QWidget* searchField(QWidget* parent);
  QWidget* makeContentView(const Shown& shown);
  QWidget* generatingView();
  QWidget* artifactErrorView(const QString& message);
  QWidget* buildingIndexView();
  QWidget* emptyDetailView();

  // The artifact detail.
  QWidget* artifactDetail(const StudyArtifact& artifact);
  QWidget* artifactDetailBody(const StudyArtifact& artifact);
  QWidget* artifactHeader(const StudyArtifact& artifact, QWidget* parent);
  QWidget* flowSteps(const StudyArtifact& artifact, QWidget* parent);
  QWidget* flowStepCard(const StudyArtifactStep& step, int index, QWidget* parent);
  QWidget* comparisonTable(const StudyArtifact& artifact, QWidget* parent);
  QWidget* comparisonCell(const QString& text, bool header, QWidget* parent);

  // The entity detail.
  QWidget* entityDetail(const XRayEntry& entry);
  QWidget* entityDetailBody(const XRayEntry& entry);
  QWidget* entityHeader(const XRayEntry& entry, QWidget* parent);
  QWidget* firstAppearance(const XRayEntry& entry, QWidget* parent);
  QWidget* jumpToFirstAppearance(const XRayEntry& entry, QWidget* parent);
  QWidget* occurrencePages(const XRayEntry& entry, QWidget* parent);
  QWidget* pageChip(int page, QWidget* parent);

  QPointer<XRayStore> store_;
  JumpToPage onJumpToPage_;
  QuizArtifact onQuizArtifact_;
  CreateSuggestedArtifact onCreateSuggestedArtifact_;
  bool expanded_;
  std::function<void()> onClose_;
  std::function<void()> onExpand_;

  QLabel* title_ = nullptr;
  QLabel* statusDot_ = nullptr;
  ToneLabel* statusText_ = nullptr;
  TarnwickPlainButton* expand_ = nullptr;
  TarnwickPlainButton* close_ = nullptr;
  QWidget* sidebar_ = nullptr;
  QLineEdit* search_ = nullptr;
  XRaySidebarList* list_ = nullptr;
  // Where the content view goes: the docked column or the detail area.
  QVBoxLayout* contentHost_ = nullptr;
  QPointer<QWidget> contentView_;
  Shown shown_;
  bool hasShown_ = false;
};
