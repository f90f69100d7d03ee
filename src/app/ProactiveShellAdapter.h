#pragma once

#include "shell/RootLayout.h"

#include <QPointer>

class AppState;

// The root window's page-change handler over the application's question-chip store. Holds the
// state weakly; once it is gone every call does nothing and no deep questions are held.
class ProactiveShellAdapter final : public RootLayout::ProactiveTileStore {
 public:
  explicit ProactiveShellAdapter(AppState& state);

  void pageChanged(int page, const DocumentDriverPtr& driver, bool generateQuestions) override;
  void setDismissedIDs(const QSet<QString>& ids) override;
  int lastDeepQuestionsPage() const override;
  void setLastDeepQuestionsPage(int page) override;
  void clearDeepQuestions() override;

 private:
  QPointer<AppState> state_;
};
