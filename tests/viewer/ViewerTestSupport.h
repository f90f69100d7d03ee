#pragma once

#include "platform/pdf/PdfDocument.h"
#include "platform/web/WebViewSurface.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// A controller of the test's own; the application's one is shared by the whole process.
class TestViewportController : public DocumentViewportController {};

// A web view that records the scripts it is asked to run and keeps their result callbacks.
class FakeWebView : public QObject, public WebViewSurface {
 public:
  QObject* surfaceObject() override { return this; }
  double pageZoom() const override { return zoom; }
  void setPageZoom(double value) override { zoom = value; }
  void evaluateScript(const QString& script, std::function<void(const QVariant&)> done) override {
    scripts.append(script);
    if (done) results.append(std::move(done));
  }

  double zoom = 1;
  QStringList scripts;
  QList<std::function<void(const QVariant&)>> results;
};

// A PDF of pages of the given size in points, each with its number written on it.
inline QString writePagesPdf(int count, const QString& name = QStringLiteral("pages.pdf"), double width = 612,
                             double height = 792) {
  PdfFixtureWriter writer;
  for (int i = 0; i < count; ++i) {
    PdfFixtureWriter::Page page;
    page.width = width;
    page.height = height;
    page.texts = {{72, height - 72, 18, QStringLiteral("Page %1 of the fixture").arg(i + 1)}};
    writer.pages.append(page);
  }
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  return path;
}

// Letter pages (612 × 792 points).
inline PdfDocument letterPages(int count, const QString& name = QStringLiteral("pages.pdf")) {
  auto document = PdfDocument::open(writePagesPdf(count, name));
  if (!document) {
    ADD_FAILURE() << document.error().message.toStdString();
    std::abort();
  }
  return *document;
}
