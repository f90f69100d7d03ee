#include "viewer/views/DocumentHostView.h"

#include "platform/pdf/views/PdfView.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/WebViewportLink.h"
#include "viewer/views/PdfDocumentHostView.h"
#include "viewer/views/TarnwickWebDocumentView.h"

#include <QDesktopServices>
#include <QResizeEvent>

DocumentHostView::DocumentHostView(DocumentHostEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {}

PdfDocumentHostView* DocumentHostView::pdfHost() const {
  return presentation_ == Presentation::pdf ? qobject_cast<PdfDocumentHostView*>(content_.data()) : nullptr;
}

TarnwickWebDocumentView* DocumentHostView::webView() const {
  return presentation_ == Presentation::web ? qobject_cast<TarnwickWebDocumentView*>(content_.data()) : nullptr;
}

void DocumentHostView::applyInputs(const DocumentDriverPtr& driver, bool isDarkMode, bool isActive) {
  const std::optional<WebDocumentContent> content = driver ? driver->webDocument() : std::nullopt;
  const Presentation wanted = content ? Presentation::web : Presentation::pdf;
  if (!content_ || wanted != presentation_) {
    presentation_ = wanted;
    if (content && environment_.webLink) {
      auto* view = new TarnwickWebDocumentView(*environment_.webLink, this);
      connect(view, &TarnwickWebDocumentView::externalLinkRequested, view,
              [](const QUrl& url) { QDesktopServices::openUrl(url); });
      connect(view, &TarnwickWebDocumentView::viewportRestoreRequested, view,
              [restore = environment_.applyPendingViewportRestore] { restore(); });
      replaceContent(view);
    } else if (content) {
      replaceContent(new QWidget(this));  // no way to show web pages here
    } else {
      auto* host = new PdfDocumentHostView(environment_, PdfDocumentHostView::lightBackground(), this);
      connect(host->pdfView(), &PdfView::externalLinkRequested, host,
              [](const QUrl& url) { QDesktopServices::openUrl(url); });
      replaceContent(host);
    }
  }
  if (PdfDocumentHostView* host = pdfHost()) {
    host->applyInputs(driver, isDarkMode, isActive);
  } else if (TarnwickWebDocumentView* view = webView()) {
    view->applyInputs(*content, isDarkMode, isActive);
    // Positions read from the web view are this content's.
    if (isActive && environment_.viewport && environment_.viewport->webView() == view) {
      environment_.viewport->setWebDocumentId(content->id);
    }
  }
}

void DocumentHostView::replaceContent(QWidget* content) {
  if (content_) {
    // The old presentation's view leaves the controller now, not when it is finally deleted.
    if (auto* old = qobject_cast<PdfDocumentHostView*>(content_.data());
        old && environment_.viewport &&
        environment_.viewport->pdfView() == static_cast<PdfViewSurface*>(old->pdfView())) {
      environment_.viewport->setPdfView(nullptr);
    }
    if (auto* old = qobject_cast<TarnwickWebDocumentView*>(content_.data()); old && environment_.webLink) {
      environment_.webLink->detachWebView(old);
    }
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  content->setGeometry(rect());
  content->show();
  setFocusProxy(content);
}

void DocumentHostView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (content_) content_->setGeometry(rect());
}
