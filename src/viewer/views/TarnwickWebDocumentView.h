#pragma once

#include "documents/WebDocumentContent.h"
#include "platform/web/WebViewSurface.h"
#include "viewer/views/WebDocumentPresentation.h"

#include <QPointF>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QWebEngineView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QJsonValue;
class QWebEngineLoadingInfo;
class WebBridgeEndpoint;
class WebDocumentPage;
class QLabel;
class WebViewportLink;

// Shows a document whose driver gives web content. The page is loaded once per content id and
// kept across updates; the bridge script (viewport and selection reports, read-along functions)
// runs in a script world of its own with the channel to the application; the page's reports
// go to the viewport controller and to the shared native passage selection.
//
// Page content cannot reach the application: the channel exists only in the bridge's world,
// messages count only while this view is the attached one (a long page's asking for its own
// blocks excepted) and are checked field by field,
// page content has no file access, and the page never navigates away from its document
// (links to elsewhere are handed out through externalLinkRequested()).
class TarnwickWebDocumentView : public QWebEngineView, public WebViewSurface, public WebDocumentPresentation {
  Q_OBJECT
 public:
  // The world the bridge script runs in; read-along calls are evaluated there.
  static constexpr quint32 bridgeWorldId = 1;  // QWebEngineScript::ApplicationWorld

  // A tab this long in the background lets its page go, and the page is loaded again when the tab
  // is shown: the engine keeps its address, history, zoom and scroll position, and a hidden page
  // would hold tens of megabytes in the engine's process and this one.
  static constexpr std::chrono::seconds backgroundLifetime{10};

  explicit TarnwickWebDocumentView(WebViewportLink& viewport, QWidget* parent = nullptr);
  ~TarnwickWebDocumentView() override;

  // The view's inputs, applied whenever one changes: loads the content when its id is new,
  // else only applies the dark class and the book-styles switch; attaches the view while
  // active, detaches it otherwise.
  void applyInputs(const WebDocumentContent& content, bool isDarkMode, bool isActive, bool bookStyles = true) override;
  QWidget* widget() override { return this; }
  WebViewSurface* surface() override { return this; }

  std::optional<QUuid> loadedDocumentID() const { return loadedDocumentID_; }
  // The line that says how much of a page made in pieces has loaded; hidden once it has.
  QLabel* loadingLine() const { return loadingLine_; }
  bool isActive() const { return isActive_; }
  // Whether the page was let go in the background (and not loaded again since).
  bool isPageDiscarded() const;

  // The viewport controller's side. evaluateScript runs in the page's own world (the document's
  // page functions, such as find); evaluateBridgeScript in the bridge's world (viewport report,
  // read-along). `done` gets the result on the main thread; without it a call is fire and forget.
  QObject* surfaceObject() override { return this; }
  double pageZoom() const override;
  void setPageZoom(double zoom) override;
  void evaluateScript(const QString& script, std::function<void(const QVariant&)> done = {}) override;
  void evaluateBridgeScript(const QString& script, std::function<void(const QVariant&)> done = {}) override;
  // The page of the content last given has loaded (and has not been let go since).
  bool isDocumentReady() const override;

  // The literal scripts the view evaluates.
  // Hands the page these of its blocks.
  static QString putBlocksScript(const WebPageBlocks& blocks, const QList<int>& wanted);
  static QString darkClassScript(bool dark);
  // Turns a book's publisher layer on or off: the root's class that its scoped sheet obeys, and
  // the style attributes of its sections, set aside while off (an SVG's are its drawing and stay).
  static QString bookStylesScript(bool on);
  static QString reportViewportScript();
  // Tells the page the zoom it is shown at (what fixed pages fit the window by).
  static QString pageZoomScript(double zoom);
  // Before a zoom: the point of the view (in its pixels, with the view's width) whose fixed page
  // stays in place.
  static QString holdZoomPointScript(QPointF point, int viewWidth);

 signals:
  // A load finished (ok or not) for the content with this id.
  void documentLoaded(QUuid id, bool ok);
  // Time to apply a reading position waiting for the viewer: after a load while active, and
  // after every update of an unchanged page while active.
  void viewportRestoreRequested();
  // The reader followed a link out of the document.
  void externalLinkRequested(const QUrl& url);
  // The reader clicked a link: its address as the document wrote it, the base the document's
  // references are relative to, and whether a new tab was asked for (Ctrl or the middle button).
  void linkActivated(const QString& href, const QUrl& base, bool newTab);
  // The pointer went onto a link (what it leads to, as shown in the tooltip) or off one (empty).
  void linkHovered(const QString& target);
  // A message came over the bridge; accepted is false when it was ignored (this view is not
  // the attached one, or the message is malformed). For diagnostics.
  void bridgeMessageReceived(const QString& name, bool accepted);

 protected:
  // Only what makes sense in a document: copying. No back, forward, reload, source or save.
  void contextMenuEvent(QContextMenuEvent* event) override;
  // The page is drawn by a child widget the engine makes: Ctrl and the wheel over it zoom the
  // document as the zoom commands do, around the pointer, instead of the engine's own zoom.
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void attach();
  void detach();
  void applyBackground();
  void handleMessage(const QString& name, const QJsonValue& body);
  bool handleSelection(const QJsonValue& body);  // false when refused
  bool handleLink(const QString& name, const QJsonValue& body);
  // Gives the keyboard back to the page when a page change left it nowhere.
  void keepKeyboardAfterPageChange();
  // Hands a long page the blocks it asked for; false when refused.
  bool handleBlocks(const QJsonValue& body);
  void loadFinished(bool ok);
  void loadingChanged(const QWebEngineLoadingInfo& loading);
  void showLoading(std::optional<double> done);
  // In the background: the page goes after `backgroundLifetime`, unless the tab is shown first.
  void scheduleDiscard();
  void discardPage();
  // True when the page was let go: `done`, if any, then gets no value, after this call returns.
  bool answeredWithoutPage(std::function<void(const QVariant&)>& done);

  WebViewportLink& viewport_;
  WebDocumentPage* page_ = nullptr;
  WebBridgeEndpoint* endpoint_ = nullptr;
  std::optional<QUuid> loadedDocumentID_;
  // The content whose page has finished loading in the page now; none while one loads.
  std::optional<QUuid> readyDocumentID_;
  QUrl documentAddress_;
  QUrl baseURL_;
  // The loaded page's blocks, when it is shown a window at a time.
  std::shared_ptr<const WebPageBlocks> blocks_;
  int logicalPageCount_ = 0;
  WebDocumentContent::Paging paging_ = WebDocumentContent::Paging::sliced;
  bool fixedPages_ = false;
  bool pendingDarkMode_ = false;
  bool pendingBookStyles_ = true;
  bool isActive_ = false;
  // Whether the keyboard was last in the page, for the page that replaces it.
  bool keyboardInPage_ = false;
  // Where the pointer stood for the zoom the wheel asked for, in the view's coordinates.
  std::optional<QPointF> wheelZoomPoint_;
  int wheelDelta_ = 0;  // of the wheel turned with Ctrl, not yet a whole step
  QLabel* loadingLine_ = nullptr;
  // Lives while a discard is scheduled; its end cancels it.
  std::unique_ptr<QObject> discardScheduled_;
  // Discarded and not loaded since: the load that brings the page back restores the position.
  bool reloadPending_ = false;
};
