#include "app/views/WebEngineEntries.h"

#include "assistant/views/AgentMarkdownMessageView.h"
#include "platform/web/WebEngineModule.h"
#include "viewer/views/TarnwickWebDocumentView.h"
#include "viewer/views/WebDocumentScheme.h"
#include "workspaces/views/WebCaptureBrowserPresenter.h"
#include "workspaces/views/WebCaptureBrowserWindowController.h"

#include <QQuickWindow>

// The engine's own set-up for sharing GL resources between its compositor and the window, which it
// runs before the application object exists when it is linked into the program; loaded later, it
// has to be called once the application object exists.
namespace QtWebEngineCore {
void initialize();
}

namespace {
WebDocumentPresentation* createWebDocumentView(WebViewportLink& viewport, WebDocumentPresentation::Callbacks callbacks,
                                               QWidget* parent) {
  auto* view = new TarnwickWebDocumentView(viewport, parent);
  if (callbacks.externalLink) {
    QObject::connect(view, &TarnwickWebDocumentView::externalLinkRequested, view, callbacks.externalLink);
  }
  if (callbacks.followLink) {
    QObject::connect(view, &TarnwickWebDocumentView::linkActivated, view, callbacks.followLink);
  }
  if (callbacks.viewportRestore) {
    QObject::connect(view, &TarnwickWebDocumentView::viewportRestoreRequested, view, callbacks.viewportRestore);
  }
  return view;
}

MarkdownMessagePresentation* createAgentMarkdownMessageView(UIStore* ui, int initialHeight, QWidget* parent) {
  return new AgentMarkdownMessageView(ui, initialHeight, parent);
}
}  // namespace

void provideWebEngineEntries() {
  // The casts check each entry against the type its caller expects.
  const WebDocumentPresentation::Create document = &createWebDocumentView;
  const WebCaptureBrowserPresenter::OpenWindow capture = &WebCaptureBrowserWindowController::present;
  const MarkdownMessagePresentation::Create message = &createAgentMarkdownMessageView;
  WebEngineModule::provide(QString::fromLatin1(WebDocumentPresentation::entryName), reinterpret_cast<void*>(document));
  WebEngineModule::provide(QString::fromLatin1(WebCaptureBrowserPresenter::entryName),
                           reinterpret_cast<void*>(capture));
  WebEngineModule::provide(QString::fromLatin1(MarkdownMessagePresentation::entryName),
                           reinterpret_cast<void*>(message));
}

void tarnwick_web_engine_start() {
  WebDocumentScheme::registerScheme();
  if (WebEngineModule::pagesDrawnInSoftware()) {
    // The engine's frames come as images: the scene graph draws them without GL, and no GL is
    // set up for it to share.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  } else {
    // What the engine asks of the scene graph before it starts, as it does when linked in.
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGLRhi && api != QSGRendererInterface::VulkanRhi) {
      QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGLRhi);
    }
    QtWebEngineCore::initialize();
  }
  provideWebEngineEntries();
}
