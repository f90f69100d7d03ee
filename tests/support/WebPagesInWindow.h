#pragma once

#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "support/InWindowFixture.h"
#include "support/Waiting.h"
#include "support/WebSurfaceScripts.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/WebDocumentPresentation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVariantMap>

#include <cmath>

// The window showing web documents in the web engine, with what a test needs to read its pages
// and to click in them as a reader does.
class WebPagesInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.size = {1180, 800}, .documentArea = WindowParts::DocumentArea::stackWithWebPages};
  }

  // The shown web document's surface once its page is ready, else null.
  WebDocumentPresentation* shownPage() {
    stack->sync();
    DocumentHostView* host = stack->activeHost();
    WebDocumentPresentation* page = host ? host->webView() : nullptr;
    if (!page || !state->documents->driver()) return nullptr;
    const std::optional<WebDocumentContent> content = state->documents->driver()->webDocument();
    if (!content || DocumentViewportController::shared().webView() != page->surface() ||
        DocumentViewportController::shared().webDocumentId() != content->id) {
      return nullptr;
    }
    return runSurfaceScript(*page->surface(), "window.__tarnwickReady === true").toBool() ? page : nullptr;
  }
  // Waits for the document at `path` to be shown, ready, with no saved place still to put back.
  WebDocumentPresentation* waitForPage(const QString& path) {
    WebDocumentPresentation* page = nullptr;
    const bool shown = waitUntil([&] {
      page = state->documents->currentDocumentSource() == path && !state->documents->pendingViewportRestore()
                 ? shownPage()
                 : nullptr;
      return page != nullptr;
    });
    EXPECT_TRUE(shown) << "never showed " << path.toStdString() << "; " << state->statusStore->current().toStdString();
    return shown ? page : nullptr;
  }
  double number(WebDocumentPresentation& page, const QString& script) {
    return runSurfaceScript(*page.surface(), script).toDouble();
  }
  double scrollY(WebDocumentPresentation& page) { return number(page, "scrollY"); }
  // The top of the element with this id in the window, in CSS pixels.
  double topOf(WebDocumentPresentation& page, const QString& id) {
    return number(page, "document.getElementById(" + literal(id) + ").getBoundingClientRect().top");
  }
  static QString literal(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  }
  // Gives the first element the selector finds an id, for click().
  void name(WebDocumentPresentation& page, const QString& selector, const QString& id) {
    ASSERT_TRUE(runSurfaceScript(*page.surface(), "(() => { const e = document.querySelector(" + literal(selector) +
                                                      "); if (e) e.id = " + literal(id) + "; return !!e; })()")
                    .toBool())
        << selector.toStdString();
  }
  // Clicks the link with this id as a reader does, after scrolling it to the middle of the window
  // and letting the viewer hear where the page is; gives the page's scroll position then.
  double click(WebDocumentPresentation& page, const QString& id, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QVariantMap box =
        runSurfaceScript(*page.surface(), "(() => { const e = document.getElementById(" + literal(id) +
                                              "); e.scrollIntoView({block: 'center'}); const r = "
                                              "e.getBoundingClientRect(); const root = document.scrollingElement; "
                                              "const max = Math.max(1, root.scrollHeight - innerHeight); return {x: "
                                              "r.x + 4, y: r.y + r.height / 2, top: scrollY, ratio: scrollY / max}; "
                                              "})()")
            .toMap();
    const double ratio = box["ratio"].toDouble();
    EXPECT_TRUE(
        waitUntil([&] { return std::abs(DocumentViewportController::shared().webScrollRatio() - ratio) < 0.002; }));
    QWidget* target = page.widget()->focusProxy() ? page.widget()->focusProxy() : page.widget();
    QTest::mouseClick(target, button, modifiers, QPoint(box["x"].toInt(), box["y"].toInt()));
    return box["top"].toDouble();
  }
};
