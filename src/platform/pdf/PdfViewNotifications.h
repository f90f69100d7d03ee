#pragma once

#include <QObject>

// Where every PDF view of the process tells of its page, scale and selection changes, whichever
// view it is: listeners that follow "the" PDF view (the window's status area, the selection
// strip) need not track which view is attached. The view is passed as the sender. Main thread.
class PdfViewNotifications : public QObject {
  Q_OBJECT
 public:
  static PdfViewNotifications& shared();

 signals:
  void pageChanged(QObject* view);
  void scaleChanged(QObject* view);
  void selectionChanged(QObject* view);

 private:
  PdfViewNotifications() = default;
};
