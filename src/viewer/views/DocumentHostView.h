#pragma once

#include "documents/DocumentDriver.h"
#include "viewer/views/DocumentHostEnvironment.h"

#include <QPointer>
#include <QWidget>

class PdfDocumentHostView;
class WebDocumentPresentation;

// The view of one tab's document: web content in the web document view, everything else (and
// no document) in the PDF host. The web view comes from the web engine library, loaded when the
// first web document is shown. Switching between the two builds the new presentation afresh.
// Links out of a web or PDF document open in the desktop's browser.
class DocumentHostView : public QWidget {
  Q_OBJECT
 public:
  enum class Presentation { pdf, web };

  explicit DocumentHostView(DocumentHostEnvironment environment, QWidget* parent = nullptr);

  void applyInputs(const DocumentDriverPtr& driver, bool isDarkMode, bool isActive, bool bookStyles = true);

  Presentation presentation() const { return presentation_; }
  // The PDF host while the PDF presentation is shown.
  PdfDocumentHostView* pdfHost() const;
  // The web document view while the web presentation is shown (none without a web link, or when
  // the web engine could not be loaded).
  WebDocumentPresentation* webView() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  WebDocumentPresentation* makeWebView();
  void followExternalLink(const QUrl& url);
  void replaceContent(QWidget* content, WebDocumentPresentation* web = nullptr);

  DocumentHostEnvironment environment_;
  Presentation presentation_ = Presentation::pdf;
  QPointer<QWidget> content_;
  WebDocumentPresentation* web_ = nullptr;  // content_ as a web view; valid while content_ is
};
