#pragma once

#include "documents/DocumentDriver.h"
#include "documents/Section.h"
#include "documents/TabStudyFields.h"
#include "retrieval/DocumentSearchIndex.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// One open tab: its document and everything that is swapped in and out of the shared
// stores when the reader switches tabs (viewport, quiz session, reading progress).
struct DocumentTabState {
  QUuid id = QUuid::createUuid();  // stable for the tab's life
  QString title;                   // may be empty
  QString source;                  // file path, web address, or empty
  QString docType;
  DocumentDriverPtr driver;

  // Viewport.
  int viewportPage = 1;  // 1-based
  double viewportZoom = 1.0;
  double viewportScrollRatio = 0.0;

  // The quiz and progress stores' fields while another tab is shown.
  TabQuizFields quiz;
  TabProgressFields progress;

  // The outline and index built for this tab, kept so a switch back republishes them
  // without a rebuild.
  QList<Section> cachedSections;
  std::optional<DocumentSearchIndex> cachedSearchIndex;
  // The driver they were built from: a tab given another driver builds afresh.
  std::weak_ptr<DocumentDriver> cachedForDriver;
};
