#pragma once

#include "documents/DocumentDriver.h"
#include "viewer/views/DocumentHostEnvironment.h"

#include <QPointer>
#include <QWidget>

class PdfDocumentHostView;
class QLabel;

// The view of one tab's document: web content in the web presentation, everything else (and
// no document) in the PDF host. Switching between the two builds the new presentation afresh.
//
// Web documents are shown by a web document view still to come; until then their tab says
// plainly that the document cannot be shown yet, and nothing is attached for it.
class DocumentHostView : public QWidget {
  Q_OBJECT
 public:
  enum class Presentation { pdf, web };

  explicit DocumentHostView(DocumentHostEnvironment environment, QWidget* parent = nullptr);

  void applyInputs(const DocumentDriverPtr& driver, bool isDarkMode, bool isActive);

  Presentation presentation() const { return presentation_; }
  // The PDF host while the PDF presentation is shown.
  PdfDocumentHostView* pdfHost() const;
  // The placeholder of a web document, while one is shown.
  QLabel* webPlaceholder() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void replaceContent(QWidget* content);

  DocumentHostEnvironment environment_;
  Presentation presentation_ = Presentation::pdf;
  QPointer<QWidget> content_;
};
