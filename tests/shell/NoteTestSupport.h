#pragma once

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "shell/PDFNoteService.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

// A 300 × 400 page of text with a "Text" note, a "FreeText" note, a highlight, an annotation
// without a type, a "Text" note without contents and a form field, in that order.
inline QString writeNotesPdf(const QString& name = QStringLiteral("notes.pdf")) {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page{300, 400};
  page.texts = {{40, 300, 12, QStringLiteral("alpha beta gamma")}};
  page.widgets = {{QRectF(40, 40, 100, 20), QStringLiteral("name")}};
  page.annotations = {{QStringLiteral("Text"), QRectF(20, 350, 20, 20), QStringLiteral("A sticky note")},
                      {QStringLiteral("FreeText"), QRectF(120, 330, 140, 40), QStringLiteral("Boxed words")},
                      {QStringLiteral("Highlight"), QRectF(40, 296, 60, 14), QString()},
                      {QString(), QRectF(200, 200, 30, 30), QStringLiteral("no type")},
                      {QStringLiteral("Text"), QRectF(260, 350, 20, 20), QString()}};
  writer.pages = {page};
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  return path;
}

inline PdfDocument openOrFail(const QString& path) {
  auto document = PdfDocument::open(path);
  if (!document) {
    ADD_FAILURE() << document.error().message.toStdString();
    std::abort();
  }
  return *document;
}

inline PdfPage pageOf(const PdfDocument& document, int index = 0) {
  auto page = document.page(index);
  if (!page) {
    ADD_FAILURE() << page.error().message.toStdString();
    std::abort();
  }
  return *page;
}

inline QList<PdfAnnotation> annotationsOf(const PdfPage& page) {
  auto annotations = page.annotations();
  EXPECT_TRUE(annotations.has_value());
  return annotations.value_or(QList<PdfAnnotation>());
}

// The texts of a page's annotations, in order.
inline QStringList contentsOf(const PdfPage& page) {
  QStringList texts;
  for (const PdfAnnotation& annotation : annotationsOf(page)) texts.append(annotation.contents());
  return texts;
}

inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

// The hidden temporary files of writes left in the test's home folder.
inline QStringList leftoverTemporaryFiles() {
  return QDir(TestEnvironment::home())
      .entryList({QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
}
