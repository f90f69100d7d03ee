#pragma once

#include "app/style/Palette.h"
#include "artifacts/store/StudyArtifactFiles.h"
#include "xray/XRayStore.h"
#include "xray/views/XRayPanelView.h"
#include "xray/views/XRaySidebarList.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// An X-Ray store whose index builds wait until it goes, so a test can hold it in the indexing
// state for as long as it likes.
struct HeldXRayStore {
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
  };

  HeldXRayStore() = default;
  HeldXRayStore(const HeldXRayStore&) = delete;
  ~HeldXRayStore() {
    // Before the store waits for its builds.
    std::lock_guard lock(gate->mutex);
    gate->open = true;
    gate->opened.notify_all();
  }

  // Indexing with nothing stored yet.
  void startHeldIndexing() { store.startIndexing({QStringLiteral("A page.")}, std::nullopt); }

  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  XRayStore store{[gate = gate](const PageTexts&) {
    std::unique_lock lock(gate->mutex);
    gate->opened.wait(lock, [&] { return gate->open; });
    return QList<XRayEntry>{};
  }};
};

inline XRayEntry xrayTestEntry(const QString& name, XRayEntityType type, int introPage = 1, QList<int> pages = {1, 2},
                               int frequency = 2, const QString& passage = {}) {
  return {name.toLower(), name,     type, introPage, passage.isNull() ? name + " is named here." : passage,
          pages,          frequency};
}

inline StudyArtifact xrayTestFlow(const QString& title, QList<StudyArtifactStep> steps, int pageStart = 12,
                                  int pageEnd = 14) {
  StudyArtifact artifact;
  artifact.id = QUuid::createUuid();
  artifact.documentID = QStringLiteral("doc");
  artifact.documentTitle = QStringLiteral("Book");
  artifact.title = title;
  artifact.kind = StudyArtifactKind::flow;
  artifact.pageStart = pageStart;
  artifact.pageEnd = pageEnd;
  artifact.steps = std::move(steps);
  return artifact;
}

inline StudyArtifactStep xrayTestStep(const QString& label, int page, const QString& excerpt = {}) {
  return {QUuid::createUuid(), label, label + " in detail.", {page, excerpt.isNull() ? "the " + label : excerpt}};
}

inline StudyArtifact xrayTestComparison(const QString& title, QStringList items, QList<StudyArtifactComparisonRow> rows,
                                        int pageStart = 4, int pageEnd = 4) {
  StudyArtifact artifact = xrayTestFlow(title, {}, pageStart, pageEnd);
  artifact.kind = StudyArtifactKind::comparison;
  artifact.comparisonItems = std::move(items);
  artifact.comparisonRows = std::move(rows);
  return artifact;
}

// A store set up per case, and panels over it that record what their callbacks were called with.
class XRayPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { Palette::setAppearance(Appearance::dark); }
  void TearDown() override { Palette::setAppearance(Appearance::dark); }

  // Docked at its own size, or expanded at 900 × 640 (the panel, its shadow's room around it).
  std::unique_ptr<XRayPanelView> makePanel(bool expanded, bool withExpand = true) {
    std::function<void()> expand;
    if (withExpand) expand = [this] { ++expands; };
    auto panel = std::make_unique<XRayPanelView>(
        held.store, [this](int page) { jumps.push_back(page); },
        [this](const StudyArtifact& artifact) { quizzed.append(artifact); },
        [this](const StudyArtifactSuggestion& suggestion) { created.append(suggestion); }, expanded,
        [this] { ++closes; }, expand);
    layOut(*panel);
    panel->show();
    // A scroll area settles its bars once shown.
    layOut(*panel);
    return panel;
  }

  // The panel at the size it asks for (docked) or fills (expanded), with its list laid out.
  static void layOut(XRayPanelView& panel) {
    // A change of size travels up one widget per round of layout requests.
    for (int round = 0; round < 4; ++round) {
      QCoreApplication::sendPostedEvents();
      if (panel.isExpanded()) {
        panel.resize(QSize(900, 640).grownBy(panel.shadowMargins()));
      } else {
        panel.resize(panel.sizeHint());
      }
    }
    panel.sidebarList()->doItemsLayout();
  }

  // The artifacts stored for the document "doc", newest first, as the store loads them.
  void storeArtifacts(const QList<StudyArtifact>& artifacts) {
    saveStudyArtifacts(artifacts, QStringLiteral("doc"));
    held.store.loadArtifacts(QStringLiteral("doc"));
  }

  // The list's rows as "Kind text": "header PEOPLE 2", "artifact Steps", "entity Anna", ...
  static QStringList rowTexts(const XRayPanelView& panel) {
    QStringList texts;
    for (const XRaySidebarRow& row : panel.sidebarList()->rowModel()->rows()) {
      switch (row.kind) {
        case XRaySidebarRow::Kind::suggestion: texts << "suggestion " + row.suggestion->title; break;
        case XRaySidebarRow::Kind::sectionHeader: {
          const auto [title, count] = XRayPanelView::sectionHeader(row.text, row.count);
          texts << "header " + title + " " + count;
          break;
        }
        case XRaySidebarRow::Kind::artifact: texts << "artifact " + row.artifact->title; break;
        case XRaySidebarRow::Kind::entity: texts << "entity " + row.entry->name; break;
        case XRaySidebarRow::Kind::noResults: texts << row.text; break;
      }
    }
    return texts;
  }

  HeldXRayStore held;
  XRayStore& store = held.store;
  std::vector<int> jumps;
  QList<StudyArtifact> quizzed;
  QList<StudyArtifactSuggestion> created;
  int closes = 0;
  int expands = 0;
};
