#pragma once

#include "support/Waiting.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <gtest/gtest.h>

// The result of `script` run in `page`, waited for up to the hang bound; a test failure when no
// answer came.
inline QVariant runPageScript(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool answered = false;
  QEventLoop loop;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    answered = true;
    loop.quit();
  });
  QTimer::singleShot(hangBoundMs, &loop, &QEventLoop::quit);
  if (!answered) loop.exec();
  EXPECT_TRUE(answered) << "no answer to: " << script.toStdString();
  return result;
}
