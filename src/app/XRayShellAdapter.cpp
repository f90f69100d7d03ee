#include "app/XRayShellAdapter.h"

#include "app/AppState.h"
#include "xray/XRayStore.h"

XRayShellAdapter::XRayShellAdapter(AppState& state) : state_(&state) {}

bool XRayShellAdapter::isVisible() const { return state_ && state_->xray->isVisible(); }

void XRayShellAdapter::setVisible(bool visible) {
  if (state_) state_->xray->setVisible(visible);
}

void XRayShellAdapter::close() {
  if (state_) state_->xray->close();
}

void XRayShellAdapter::createArtifact(const QString& arguments) {
  if (state_) state_->createStudyArtifact(arguments);
}

void XRayShellAdapter::startQuiz(const StudyArtifact& artifact) {
  if (state_) state_->quizStudyArtifact(artifact);
}
