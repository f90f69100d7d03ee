/*
 * Creates the process's one notifier on first call.
 */
#include "platform/pdf/PdfViewNotifications.h"

PdfViewNotifications& PdfViewNotifications::shared() {
  // Never deleted, so late callers during exit still find it.
  static PdfViewNotifications* notifications = new PdfViewNotifications();
  return *notifications;
}
