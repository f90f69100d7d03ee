#pragma once

#include "base/AnchoredPointer.h"
#include "quiz/records/QuizQuestionState.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class AgentClient;
class DocumentStore;
class ProgressStore;
class StatusStore;
class UIStore;
class XRayStore;

// What a StudyArtifactController operation works with, built afresh for every call
// (AppState::studyArtifactRuntime()) and never kept. The pointers do not own and read as null once
// their object is gone.
struct StudyArtifactRuntime {
  QPointer<DocumentStore> documents;
  QPointer<ProgressStore> progress;
  QPointer<XRayStore> xray;
  QPointer<UIStore> ui;
  QPointer<StatusStore> status;
  AnchoredPointer<AgentClient> agentClient;

  // The quiz engine's start of a quiz from questions made without a model: the title, the
  // questions, the 1-based first and last page, the range label and the text the questions came
  // from. Each call hands the engine a quiz runtime made for it; once the application state is
  // gone, or while no quiz engine takes prepared quizzes, nothing starts.
  using StartPreparedQuiz =
      std::function<void(const QString& title, const QList<QuizQuestionState>& questions, int pageStart, int pageEnd,
                         const QString& rangeLabel, const QString& sourceText)>;
  StartPreparedQuiz startPreparedQuiz;
};
