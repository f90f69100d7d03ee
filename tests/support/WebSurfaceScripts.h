#pragma once

#include "platform/web/WebViewSurface.h"
#include "support/Waiting.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>

#include <gtest/gtest.h>

// The result of `script` run in the page of a web document view reached through its surface (in
// the page's own world, or the bridge's), waited for up to the hang bound; a test failure when no
// answer came. For tests that see the web engine only through the viewer's interfaces.
inline QVariant runSurfaceScript(WebViewSurface& surface, const QString& script, bool inBridge = false) {
  QVariant result;
  bool answered = false;
  QEventLoop loop;
  auto done = [&](const QVariant& value) {
    result = value;
    answered = true;
    loop.quit();
  };
  if (inBridge) {
    surface.evaluateBridgeScript(script, done);
  } else {
    surface.evaluateScript(script, done);
  }
  QTimer::singleShot(hangBoundMs, &loop, &QEventLoop::quit);
  if (!answered) loop.exec();
  EXPECT_TRUE(answered) << "no answer to: " << script.toStdString();
  return result;
}
