#include "viewer/views/DocumentHostView.h"

#include "app/FontToken.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/PdfDocumentHostView.h"

#include <QLabel>
#include <QResizeEvent>

DocumentHostView::DocumentHostView(DocumentHostEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {}

PdfDocumentHostView* DocumentHostView::pdfHost() const {
  return presentation_ == Presentation::pdf ? qobject_cast<PdfDocumentHostView*>(content_.data()) : nullptr;
}

QLabel* DocumentHostView::webPlaceholder() const {
  return presentation_ == Presentation::web ? qobject_cast<QLabel*>(content_.data()) : nullptr;
}

void DocumentHostView::applyInputs(const DocumentDriverPtr& driver, bool isDarkMode, bool isActive) {
  const bool web = driver && driver->webDocument().has_value();
  const Presentation wanted = web ? Presentation::web : Presentation::pdf;
  if (!content_ || wanted != presentation_) {
    presentation_ = wanted;
    if (web) {
      auto* placeholder = new QLabel(QStringLiteral("This document is not viewable yet."), this);
      placeholder->setObjectName(QStringLiteral("webDocumentPlaceholder"));
      placeholder->setAlignment(Qt::AlignCenter);
      placeholder->setFont(FontToken::ui13());
      placeholder->setTextFormat(Qt::PlainText);
      placeholder->setWordWrap(true);
      replaceContent(placeholder);
    } else {
      replaceContent(new PdfDocumentHostView(environment_, PdfDocumentHostView::lightBackground(), this));
    }
  }
  if (PdfDocumentHostView* host = pdfHost()) host->applyInputs(driver, isDarkMode, isActive);
}

void DocumentHostView::replaceContent(QWidget* content) {
  if (content_) {
    // The old presentation's view leaves the controller now, not when it is finally deleted.
    if (auto* old = qobject_cast<PdfDocumentHostView*>(content_.data()); old && environment_.viewport &&
                                                                        environment_.viewport->pdfView() ==
                                                                            static_cast<PdfViewSurface*>(old->pdfView())) {
      environment_.viewport->setPdfView(nullptr);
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
