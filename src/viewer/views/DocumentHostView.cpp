#include "viewer/views/DocumentHostView.h"

#include "platform/pdf/views/PdfView.h"
#include "platform/web/WebViewSurface.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/WebViewportLink.h"
#include "viewer/views/PdfDocumentHostView.h"
#include "viewer/views/WebDocumentPresentation.h"

#include <QDesktopServices>
#include <QResizeEvent>

DocumentHostView::DocumentHostView(DocumentHostEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {}

PdfDocumentHostView* DocumentHostView::pdfHost() const {
  return presentation_ == Presentation::pdf ? qobject_cast<PdfDocumentHostView*>(content_.data()) : nullptr;
}

WebDocumentPresentation* DocumentHostView::webView() const {
  return presentation_ == Presentation::web && content_ ? web_ : nullptr;
}

void DocumentHostView::applyInputs(const DocumentDriverPtr& driver, bool isDarkMode, bool isActive, bool bookStyles) {
  const std::optional<WebDocumentContent> content = driver ? driver->webDocument() : std::nullopt;
  const Presentation wanted = content ? Presentation::web : Presentation::pdf;
  if (!content_ || wanted != presentation_) {
    presentation_ = wanted;
    if (content) {
      WebDocumentPresentation* web = makeWebView();
      // Without a web view there is no way to show web pages here.
      replaceContent(web ? web->widget() : new QWidget(this), web);
    } else {
      auto* host = new PdfDocumentHostView(environment_, PdfDocumentHostView::lightBackground(), this);
      connect(host->pdfView(), &PdfView::externalLinkRequested, host,
              [this](const QUrl& url) { followExternalLink(url); });
      connect(host->pdfView(), &PdfView::internalLinkFollowing, host, [this] {
        if (environment_.recordJump) environment_.recordJump();
      });
      replaceContent(host);
    }
  }
  if (PdfDocumentHostView* host = pdfHost()) {
    host->applyInputs(driver, isDarkMode, isActive);
  } else if (WebDocumentPresentation* view = webView()) {
    view->applyInputs(*content, isDarkMode, isActive, bookStyles);
    // Positions read from the web view are this content's.
    if (isActive && environment_.viewport && environment_.viewport->webView() == view->surface()) {
      environment_.viewport->setWebDocumentId(content->id);
      environment_.viewport->setWebPageBlocks(content->blocks);
    }
  }
}

WebDocumentPresentation* DocumentHostView::makeWebView() {
  if (!environment_.webLink) return nullptr;
  WebDocumentPresentation::Callbacks callbacks;
  callbacks.externalLink = [this](const QUrl& url) { followExternalLink(url); };
  callbacks.followLink = environment_.followLink;
  callbacks.viewportRestore = [restore = environment_.applyPendingViewportRestore] {
    if (restore) restore();
  };
  Result<WebDocumentPresentation*> web =
      WebDocumentPresentation::create(*environment_.webLink, std::move(callbacks), this);
  if (!web) {
    qWarning("%s", qPrintable(web.error().message));
    return nullptr;
  }
  return *web;
}

void DocumentHostView::followExternalLink(const QUrl& url) {
  // Where links are followed, this one is too, and what became of it is said; else straight out.
  if (environment_.followLink) {
    environment_.followLink(url.toString(QUrl::FullyEncoded), QUrl(), false);
  } else {
    QDesktopServices::openUrl(url);
  }
}

void DocumentHostView::replaceContent(QWidget* content, WebDocumentPresentation* web) {
  if (content_) {
    // The old presentation's view leaves the controller now, not when it is finally deleted.
    if (auto* old = qobject_cast<PdfDocumentHostView*>(content_.data());
        old && environment_.viewport &&
        environment_.viewport->pdfView() == static_cast<PdfViewSurface*>(old->pdfView())) {
      environment_.viewport->setPdfView(nullptr);
    }
    if (web_ && environment_.webLink) environment_.webLink->detachWebView(web_->surface()->surfaceObject());
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  web_ = web;
  content->setGeometry(rect());
  content->show();
  setFocusProxy(content);
}

void DocumentHostView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (content_) content_->setGeometry(rect());
}
