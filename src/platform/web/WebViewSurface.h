#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// What the viewport controller asks of a web document view, without reaching for widgets.
// Main thread only.
class WebViewSurface {
 public:
  virtual ~WebViewSurface() = default;

  // The object behind the view: the one to hold weakly and to compare.
  virtual QObject* surfaceObject() = 0;
  virtual double pageZoom() const = 0;
  virtual void setPageZoom(double zoom) = 0;
  // Runs a script in the page; `done`, when given, gets its result on the main thread (an
  // invalid value when the script failed).
  virtual void evaluateScript(const QString& script, std::function<void(const QVariant&)> done = {}) = 0;
  // The same in the bridge script's own world, where the viewport report and the read-along
  // functions live (page content cannot see them). A surface without such a world runs it in
  // the page.
  virtual void evaluateBridgeScript(const QString& script, std::function<void(const QVariant&)> done = {}) {
    evaluateScript(script, std::move(done));
  }
  // Whether the page of the document shown has finished loading: before, a script runs in an
  // earlier page or in one still being read, and what it finds is not this document's.
  virtual bool isDocumentReady() const { return true; }
};
