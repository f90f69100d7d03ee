#pragma once

#include "shell/RootLayout.h"

#include <QPointer>

class AppState;

// The root window's entity panel callbacks over the application: the X-Ray store, and the
// application state's artifact command and artifact quiz. Holds the state weakly; once it is gone
// the panel reads as hidden and every action does nothing.
class XRayShellAdapter final : public RootLayout::XRayStore, public RootLayout::StudyArtifactController {
 public:
  explicit XRayShellAdapter(AppState& state);

  bool isVisible() const override;
  void setVisible(bool visible) override;
  void close() override;
  void createArtifact(const QString& arguments) override;
  void startQuiz(const StudyArtifact& artifact) override;

 private:
  QPointer<AppState> state_;
};
