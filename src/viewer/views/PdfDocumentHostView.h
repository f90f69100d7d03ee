#pragma once

#include "documents/DocumentDriver.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "viewer/views/DocumentHostEnvironment.h"

#include <QColor>
#include <QWidget>

#include <optional>

class PdfView;

// Shows a tab's PDF (or an empty page column without one) in a PdfView and attaches that view
// to the viewport controller while its tab is active. A click on a note opens the note editor.
//
// A document is installed once per identity, with scale limits around its fit-width scale, so
// the reader's zoom and position survive every later update; only a change of the dark-mode
// flag touches the background again. A freshly installed document gets the waiting reading
// position at once; an unchanged one on the next turn of the event loop. Main thread only.
class PdfDocumentHostView : public QWidget {
  Q_OBJECT
 public:
  // The page surround: the light one, and the grey that the dark look's inversion turns into
  // a near-black.
  static QColor lightBackground();
  static QColor darkBackground();

  explicit PdfDocumentHostView(DocumentHostEnvironment environment, QColor lightModeBackground = lightBackground(),
                               QWidget* parent = nullptr);

  // The host's inputs, applied whenever one of them changes.
  void applyInputs(const DocumentDriverPtr& driver, bool isDarkMode, bool isActive);

  PdfView* pdfView() const { return view_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void attach();
  void detach();
  // The note under a point (page space of the view), if the annotation there is one.
  std::optional<PdfAnnotation> noteAt(int page, QPointF pagePoint) const;

  DocumentHostEnvironment environment_;
  QColor lightModeBackground_;
  PdfView* view_ = nullptr;
  std::optional<PdfDocument> lastDocument_;
  std::optional<bool> lastDarkMode_;
};
