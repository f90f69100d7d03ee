#include "app/AppState.h"
#include "app/LaunchTarget.h"
#include "app/Palette.h"
#include "app/StartupTrace.h"
#include "app/StatusStore.h"
#include "app/UIController.h"
#include "app/views/MainWindow.h"
#include "app/views/Theme.h"
#include "documents/DocumentDriver.h"
#include "documents/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/DocumentViewportWebLink.h"
#include "viewer/views/TarnwickWebDocumentView.h"
#include "viewer/views/WebDocumentScheme.h"

#include <QApplication>
#include <QDesktopServices>

#include <algorithm>

namespace {
// Until the host views arrive, the window shows the active tab's PDF with the limits and the
// background a freshly shown document gets; any other document leaves the view empty.
void showDocument(PdfView& view, const PdfDocument* document) {
  if (!document) {
    view.setDocument(std::nullopt);
    return;
  }
  if (view.document() && *view.document() == *document) return;
  view.setDocument(*document);
  view.setAutoScales(true);
  const double fit = view.scaleFactorForSizeToFit();
  view.setMaxScaleFactor(std::max(6 * std::max(fit, 0.1), 6.0));
  view.setMinScaleFactor(std::min(fit, fit * 0.5) <= 0.1 ? 0.1 : fit * 0.5);
}

void applyPdfBackground(PdfView& view, Appearance appearance) {
  // In dark mode the inversion turns this light grey into the near-black surround.
  view.setBackgroundColor(appearance == Appearance::dark ? QColor::fromRgbF(0.94f, 0.94f, 0.94f)
                                                         : colorFromHex(QStringLiteral("#ddd4c4")));
}
}  // namespace

int main(int argc, char* argv[]) {
  startupMark(QStringLiteral("main begin"));
  // The web engine takes its address schemes only before it starts.
  WebDocumentScheme::registerScheme();
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
  QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));

  Theme::apply(app, Appearance::dark);

  // Made before the window, which reads its stores; both live until the process ends.
  AppState state;
  // Outlives the window and the web view in it, which detaches through it when it goes.
  DocumentViewportWebLink webLink(DocumentViewportController::shared());
  MainWindow window(*state.statusStore);
  auto* pdfView = new PdfView(&window);
  applyPdfBackground(*pdfView, Appearance::dark);
  window.setDocumentView(pdfView);

  DocumentViewportController& viewport = DocumentViewportController::shared();
  viewport.setPdfView(pdfView);
  viewport.setDarkModeRenderingEnabled(true);
  auto refreshLabels = [&window, &viewport] {
    const ViewportStatusLabels labels = viewport.viewportStatusLabels();
    window.setViewportLabels(labels.pageText, labels.zoomText);
  };
  QObject::connect(&viewport, &DocumentViewportController::viewportChanged, &window, refreshLabels);

  // Until the host views arrive, a web-shown document takes the PDF view's place in the window.
  TarnwickWebDocumentView* webView = nullptr;  // made for the first web document
  std::optional<WebDocumentContent> webContent;
  bool darkMode = true;
  auto showWebDocument = [&] {
    if (!webView) {
      webView = new TarnwickWebDocumentView(webLink, &window);
      // A link out of the document opens where the reader's other web pages do.
      QObject::connect(webView, &TarnwickWebDocumentView::externalLinkRequested, webView,
                       [](const QUrl& url) { QDesktopServices::openUrl(url); });
    }
    window.setDocumentView(webView);
    webView->applyInputs(*webContent, darkMode, true);
  };

  // The controller flips the appearance; the widget layer repaints everything in it.
  state.uiController->setAppearanceHandler([&](Appearance appearance) {
    Theme::apply(app, appearance);
    applyPdfBackground(*pdfView, appearance);
    viewport.setDarkModeRenderingEnabled(appearance == Appearance::dark);
    darkMode = appearance == Appearance::dark;
    if (webContent) showWebDocument();
  });

  auto firstDrawing = std::make_shared<QMetaObject::Connection>();
  *firstDrawing = QObject::connect(pdfView, &PdfView::renderingFinished, pdfView, [pdfView, firstDrawing] {
    if (!pdfView->document()) return;
    startupMark(QStringLiteral("first page on screen"));
    QObject::disconnect(*firstDrawing);
  });
  DocumentStore& documents = *state.documents;
  QObject::connect(&documents, &DocumentStore::driverChanged, pdfView, [&] {
    const DocumentDriverPtr& driver = documents.driver();
    webContent = driver ? driver->webDocument() : std::nullopt;
    if (webContent) {
      showWebDocument();
    } else {
      if (webView) webLink.detachWebView(webView);
      window.setDocumentView(pdfView);
      viewport.setPdfView(pdfView);
    }
    showDocument(*pdfView, driver && !webContent ? driver->pdfDocument() : nullptr);
    refreshLabels();
  });

  window.show();
  startupMark(QStringLiteral("window shown"));
  if (const std::optional<QString> target = launchTarget(QCoreApplication::arguments().mid(1))) {
    state.openTarget(*target);
  }
  refreshLabels();
  return app.exec();
}
