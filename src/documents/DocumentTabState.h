#pragma once

#include "documents/DocumentDriver.h"
#include "documents/Section.h"
#include "documents/TabStudyFields.h"
#include "quiz/records/QuizQuestionState.h"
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

  // The quiz store's fields while another tab is shown.
  QString quizTitle;
  QString quizRangeLabel;
  QList<QuizQuestionState> quizQuestions;
  int quizIndex = 0;
  QString quizFeedback;
  QString quizHintText;
  bool quizShowSource = false;
  std::optional<QString> quizSessionId;
  QString quizStatusLine;
  bool quizLoadingDeeperQuestions = false;

  // The progress store's fields while another tab is shown.
  QHash<int, double> pageTimings;
  QHash<int, int> pageRevisits;
  QSet<int> pagesVisited;
  QList<int> recentPageHistory;

  // The outline and index built for this tab, kept so a switch back republishes them
  // without a rebuild.
  QList<Section> cachedSections;
  std::optional<DocumentSearchIndex> cachedSearchIndex;
  // The driver they were built from: a tab given another driver builds afresh.
  std::weak_ptr<DocumentDriver> cachedForDriver;

  TabQuizFields quizFields() const {
    return {quizTitle,    quizRangeLabel, quizQuestions, quizIndex,      quizFeedback,
            quizHintText, quizShowSource, quizSessionId, quizStatusLine, quizLoadingDeeperQuestions};
  }
  void setQuizFields(const TabQuizFields& fields) {
    quizTitle = fields.title;
    quizRangeLabel = fields.rangeLabel;
    quizQuestions = fields.questions;
    quizIndex = fields.index;
    quizFeedback = fields.feedback;
    quizHintText = fields.hintText;
    quizShowSource = fields.showSource;
    quizSessionId = fields.sessionId;
    quizStatusLine = fields.statusLine;
    quizLoadingDeeperQuestions = fields.loadingDeeperQuestions;
  }
  TabProgressFields progressFields() const { return {pageTimings, pageRevisits, pagesVisited, recentPageHistory}; }
  void setProgressFields(const TabProgressFields& fields) {
    pageTimings = fields.pageTimings;
    pageRevisits = fields.pageRevisits;
    pagesVisited = fields.pagesVisited;
    recentPageHistory = fields.recentPageHistory;
  }
};
