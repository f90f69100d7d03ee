#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "documents/DocumentLink.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/desktop/DesktopLinks.h"
#include "viewer/DocumentViewportController.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

// Links clicked in web documents: a place in the document, another document in a tab, or the
// desktop's own handler for the web and for mail. The web view never follows a link itself.

void AppState::followDocumentLink(const QString& href, const QUrl& base, bool newTab) {
  const QString source = documents->currentDocumentSource();
  const DocumentLink link = DocumentLink::resolve(href, base, source);
  switch (link.kind) {
    case DocumentLink::Kind::none: return;
    case DocumentLink::Kind::external: openExternalLink(link.url); return;
    case DocumentLink::Kind::appURL: openTarget(link.url.toString()); return;
    case DocumentLink::Kind::unsupported:
      statusStore->reportFailure(QStringLiteral("Links to %1: addresses are not opened").arg(link.url.scheme()));
      return;
    case DocumentLink::Kind::inDocument: {
      recordJump();
      DocumentViewportController::shared().revealWebAnchor(
          link.fragment, [self = QPointer<AppState>(this), fragment = link.fragment](std::optional<bool> shown) {
            if (!self) return;
            if (shown == false) {
              self->statusStore->setCurrent(
                  QStringLiteral("Nothing in this document is called \u201c%1\u201d").arg(fragment));
            }
            self->refreshViewportStatus();
          });
      return;
    }
    case DocumentLink::Kind::localFile: break;
  }
  const QFileInfo target(link.path);
  if (!target.exists()) {
    statusStore->reportFailure(link.missingSentence(source));
    return;
  }
  if (target.isDir()) {
    statusStore->reportFailure(QStringLiteral("%1 is a folder, not a document").arg(link.written));
    return;
  }
  DocumentController::Landing landing;
  landing.anchor = link.fragment;
  const std::optional<QUuid> shown = documents->activeTabId();
  if (newTab) {
    landing.tab = DocumentController::Landing::Tab::behind;
  } else if (shown) {
    // A plain click follows the link in this tab, as a reader moving on in a series of pages
    // expects; a tab being edited is the exception (the controller opens a tab beside it).
    landing.tab = DocumentController::Landing::Tab::replacing;
    landing.replacedTab = *shown;
  }
  if (landing.tab != DocumentController::Landing::Tab::behind) recordJump();
  // Runs until its first wait inside this call; the rest resumes on the main thread.
  documentController->openLanding(link.path, landing, documentRuntime());
}

void AppState::openExternalLink(const QUrl& url) {
  const bool mail = url.scheme() == QLatin1String("mailto");
  // The window itself does not change, so the toast says where the link went once the desktop
  // has answered: taken by one of its programs, or by none, and then the link is at hand to paste.
  DesktopLinks::open(url, [self = QPointer<AppState>(this), url, mail](bool taken) {
    if (!self) return;
    const QString shown = url.toDisplayString();
    if (!taken) {
      QGuiApplication::clipboard()->setText(mail ? url.path() : shown);
      self->statusStore->reportFailure(
          mail ? StatusSentence(QStringLiteral("No program on this computer writes mail to %1; the address was copied")
                                    .arg(url.path()),
                                QStringLiteral("No mail program took it; the address was copied"))
               : StatusSentence(QStringLiteral("No program on this computer opens %1; the link was copied").arg(shown),
                                QStringLiteral("No program opened the link; it was copied")));
      return;
    }
    self->statusStore->setCurrentWithToast(
        mail ? QStringLiteral("Sent to the desktop's mail program: %1").arg(url.path())
             : QStringLiteral("Sent to the desktop's browser: %1").arg(shown));
  });
}
