#pragma once

#include "base/Clock.h"
#include "workspaces/WebArticleCaptureService.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A workspace folder of its own and a capture service on a clock the test sets.
class CaptureWorkspace : public ::testing::Test {
 protected:
  QUrl root() const { return QUrl::fromLocalFile(folder.path()); }
  QString path(const QString& relative) const { return folder.path() + QLatin1Char('/') + relative; }

  static QByteArray read(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  }
  QStringList logLines() const {
    return QString::fromUtf8(read(path(".tarnwick/logs/web-capture.log"))).split('\n', Qt::SkipEmptyParts);
  }
  // The log's messages, without their time stamps.
  QStringList logMessages() const {
    QStringList messages;
    for (const QString& line : logLines()) messages << line.section(' ', 1);
    return messages;
  }
  // Every file under web/, relative to it, sorted.
  QStringList webFiles() const {
    QStringList files;
    QDirIterator it(path("web"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next().mid(path("web/").size());
    files.sort();
    return files;
  }

  // An article element with `characters` letters spread over `paragraphs` paragraphs.
  static QString articleOf(int characters, int paragraphs, const QString& title = QStringLiteral("A page")) {
    QString body;
    if (paragraphs == 0) {
      body = QString(characters, QLatin1Char('x'));
    } else {
      for (int i = 0; i < paragraphs; ++i) {
        const int share = characters / paragraphs + (i < characters % paragraphs ? 1 : 0);
        body += QStringLiteral("<p>") + QString(share, QLatin1Char('x')) + QStringLiteral("</p>");
      }
    }
    return QStringLiteral("<html><head><title>%1</title></head><body><article>%2</article></body></html>")
        .arg(title, body);
  }

  QTemporaryDir folder;
  ManualClock clock;
  WebArticleCaptureService service{nullptr, &clock};
};
