#include "viewer/views/TarnwickWebDocumentView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "base/Clock.h"
#include "documents/DocumentLink.h"
#include "editing/NativePassageSelection.h"
#include "platform/BundledResources.h"
#include "viewer/WebBridgeMessages.h"
#include "viewer/WebViewportLink.h"
#include "viewer/views/WebBridgeEndpoint.h"
#include "viewer/views/WebDocumentPage.h"
#include "viewer/views/WebDocumentScheme.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QFocusEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWheelEvent>

#include <cstdlib>
#include <utility>

namespace {
QString resourceText(const QString& path) {
  ensureBundledResources();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning("Missing page resource %s", qPrintable(path));
    return {};
  }
  return QString::fromUtf8(file.readAll());
}

// The channel library, the reporting half and the read-along half, as one script that sets itself
// up once per document: the view may run it again (see loadFinished).
const QString& bridgeSource() {
  static const QString source = QStringLiteral("if (typeof window.tarnwickReportViewport !== 'function') {\n") +
                                resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n") +
                                resourceText(QStringLiteral(":/web/bridge.js")) + QStringLiteral("\n") +
                                resourceText(QStringLiteral(":/web/read-along.js")) + QStringLiteral("\n}\n");
  return source;
}
}  // namespace

TarnwickWebDocumentView::TarnwickWebDocumentView(WebViewportLink& viewport, QWidget* parent)
    : QWebEngineView(parent), viewport_(viewport) {
  endpoint_ = new WebBridgeEndpoint(this);
  auto* channel = new QWebChannel(this);
  channel->registerObject(QStringLiteral("tarnwickBridge"), endpoint_);
  connect(endpoint_, &WebBridgeEndpoint::messageReceived, this, &TarnwickWebDocumentView::handleMessage);

  QPointer<TarnwickWebDocumentView> self(this);
  page_ = new WebDocumentPage(WebDocumentScheme::profile(), this, [self](const QUrl& url) {
    if (self) emit self->externalLinkRequested(url);
  });
  // Only the bridge's world gets the channel: page content has no way to send a message.
  page_->setWebChannel(channel, bridgeWorldId);

  QWebEngineScript bridge;
  bridge.setName(QStringLiteral("tarnwick-bridge"));
  bridge.setSourceCode(bridgeSource());
  bridge.setInjectionPoint(QWebEngineScript::DocumentReady);
  bridge.setWorldId(bridgeWorldId);
  bridge.setRunsOnSubFrames(false);
  page_->scripts().insert(bridge);

  connect(page_, &QWebEnginePage::loadFinished, this, &TarnwickWebDocumentView::loadFinished);
  connect(page_, &QWebEnginePage::loadingChanged, this, &TarnwickWebDocumentView::loadingChanged);
  WebDocumentScheme::onPageProgress(this, [this](const QUrl& address, double done) {
    if (address == documentAddress_ && loadingLine_->isVisible()) showLoading(done);
  });
  setPage(page_);

  loadingLine_ = new QLabel(this);
  loadingLine_->setObjectName(QStringLiteral("documentLoadingLine"));
  loadingLine_->setFont(FontToken::ui11Semibold());
  loadingLine_->setContentsMargins(10, 4, 10, 4);
  loadingLine_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; }")
                                  .arg(Palette::surface().current().name(), Palette::ink().current().name()));
  loadingLine_->hide();
  page_->setZoomFactor(1.0);
  applyBackground();
}

TarnwickWebDocumentView::~TarnwickWebDocumentView() {
  detach();
  if (!documentAddress_.isEmpty()) WebDocumentScheme::removeDocument(documentAddress_);
  // The page goes before the channel and the endpoint it talks to.
  delete page_;
  page_ = nullptr;
}

QString TarnwickWebDocumentView::darkClassScript(bool dark) {
  return QStringLiteral("document.documentElement.classList.toggle('tarnwick-dark', ") +
         (dark ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(");");
}

QString TarnwickWebDocumentView::bookStylesScript(bool on) {
  return QStringLiteral(
             "(function (on) {"
             "  document.documentElement.classList.toggle('tarnwick-book-styles-off', !on);"
             "  const from = on ? 'data-tw-book-style' : 'style';"
             "  const to = on ? 'style' : 'data-tw-book-style';"
             "  document.querySelectorAll('.tw-chapter[' + from + '], .tw-chapter [' + from + ']').forEach(function (e) {"
             "    if (e.tagName === 'MARK' || e.closest('svg') || e.closest('.tw-fixed-page')) return;"
             "    const value = e.getAttribute(from);"
             "    e.removeAttribute(from);"
             "    e.setAttribute(to, value);"
             "  });"
             "})(%1);")
      .arg(on ? QStringLiteral("true") : QStringLiteral("false"));
}

QString TarnwickWebDocumentView::reportViewportScript() {
  return QStringLiteral("window.tarnwickReportViewport && window.tarnwickReportViewport();");
}

void TarnwickWebDocumentView::applyInputs(const WebDocumentContent& content, bool isDarkMode, bool isActive,
                                          bool bookStyles) {
  pendingDarkMode_ = isDarkMode;
  pendingBookStyles_ = bookStyles;
  isActive_ = isActive;
  logicalPageCount_ = content.logicalPageCount;
  paging_ = content.paging;
  fixedPages_ = content.fixedPages;
  applyBackground();

  // A page let go comes back with its tab (the engine loads it again as it shows).
  if (isActive_) {
    discardScheduled_.reset();
    if (isPageDiscarded()) page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
  }

  const bool unchanged = loadedDocumentID_ == content.id;
  if (unchanged) {
    // A page let go takes them up when it is loaded again.
    if (!isPageDiscarded())
      evaluateBridgeScript(darkClassScript(pendingDarkMode_) + bookStylesScript(pendingBookStyles_));
  } else {
    loadedDocumentID_ = content.id;
    readyDocumentID_.reset();
    baseURL_ = content.baseURL;
    blocks_ = content.blocks;
    if (!documentAddress_.isEmpty()) WebDocumentScheme::removeDocument(documentAddress_);
    documentAddress_ = content.stream
                           ? WebDocumentScheme::addDocument(content.stream, content.baseURL)
                           : WebDocumentScheme::addDocument(content.html.toUtf8(), content.baseURL, content.sitePage);
    // A page made in pieces shows its first screen while the rest still comes: a line says so.
    if (content.stream) {
      showLoading(0);
    } else {
      showLoading(std::nullopt);
    }
    page_->setDocumentAddress(documentAddress_);
    if (isPageDiscarded()) page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    reloadPending_ = false;
    page_->load(documentAddress_);
  }

  if (isActive_) {
    attach();
    // A page on its way back asks for its position once loaded.
    if (unchanged && !reloadPending_) {
      QTimer::singleShot(0, this, [this] {
        if (isActive_) emit viewportRestoreRequested();
      });
    }
  } else {
    detach();
    scheduleDiscard();
  }
}

bool TarnwickWebDocumentView::isPageDiscarded() const {
  return page_->lifecycleState() == QWebEnginePage::LifecycleState::Discarded;
}

void TarnwickWebDocumentView::scheduleDiscard() {
  if (discardScheduled_ || isPageDiscarded()) return;
  discardScheduled_ = std::make_unique<QObject>();
  Clock::shared().schedule(backgroundLifetime, discardScheduled_.get(), [this] {
    discardScheduled_.reset();
    discardPage();
  });
}

void TarnwickWebDocumentView::discardPage() {
  // The engine lets only a hidden page go.
  if (isActive_ || isVisible() || !loadedDocumentID_ || isPageDiscarded()) return;
  page_->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
  reloadPending_ = isPageDiscarded();
  if (reloadPending_) readyDocumentID_.reset();
}

void TarnwickWebDocumentView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  const QList<QAction*> kept = {page_->action(QWebEnginePage::Copy), page_->action(QWebEnginePage::SelectAll),
                                page_->action(QWebEnginePage::CopyLinkToClipboard),
                                page_->action(QWebEnginePage::CopyImageToClipboard)};
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && !kept.contains(action)) menu->removeAction(action);
  }
  // Separators left at an end or next to each other.
  QList<QAction*> actions = menu->actions();
  for (qsizetype i = 0; i < actions.size(); ++i) {
    const bool previousIsSeparator = i == 0 || actions[i - 1]->isSeparator();
    if (actions[i]->isSeparator() && (previousIsSeparator || i + 1 == actions.size())) {
      menu->removeAction(actions[i]);
      actions.removeAt(i--);
    }
  }
  if (menu->isEmpty()) {
    delete menu;
    return;
  }
  menu->setAttribute(Qt::WA_DeleteOnClose, true);
  menu->popup(event->globalPos());
}

void TarnwickWebDocumentView::attach() { viewport_.attachWebView(this, logicalPageCount_, paging_, fixedPages_); }

void TarnwickWebDocumentView::detach() {
  if (viewport_.attachedWebView() == this) viewport_.detachWebView(this);
}

void TarnwickWebDocumentView::applyBackground() {
  // Shows under the page while it loads and past its ends.
  page_->setBackgroundColor(colorFromHex(pendingDarkMode_ ? QStringLiteral("#171717") : QStringLiteral("#e7e7e7")));
}

void TarnwickWebDocumentView::showLoading(std::optional<double> done) {
  if (!done) {
    loadingLine_->hide();
    return;
  }
  const int percent = int(*done * 100);
  loadingLine_->setText(percent < 100 ? QStringLiteral("Loading the rest of the document… %1%").arg(percent)
                                      : QStringLiteral("Laying out the rest of the document…"));
  loadingLine_->adjustSize();
  loadingLine_->move(12, height() - loadingLine_->height() - 12);
  loadingLine_->show();
  loadingLine_->raise();
}

void TarnwickWebDocumentView::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  if (loadingLine_ && loadingLine_->isVisible()) loadingLine_->move(12, height() - loadingLine_->height() - 12);
}

void TarnwickWebDocumentView::loadFinished(bool ok) {
  reloadPending_ = false;
  showLoading(std::nullopt);
  // The engine hands the bridge to the first document of the view, but not always to a later
  // one (one a link or Back brought into the same view, which the engine shows in a renderer of
  // its own): seen with pages drawn in software on X11. Such a document would take no link,
  // report no scrolling and no selection, so the bridge is put in here, where it is missing.
  evaluateBridgeScript(bridgeSource());
  evaluateBridgeScript(darkClassScript(pendingDarkMode_) + bookStylesScript(pendingBookStyles_));
  evaluateScript(pageZoomScript(page_->zoomFactor()));
  if (loadedDocumentID_) emit documentLoaded(*loadedDocumentID_, ok);
  QTimer::singleShot(0, this, [this] {
    if (!isActive_) return;
    emit viewportRestoreRequested();
    evaluateBridgeScript(reportViewportScript());
  });
}

void TarnwickWebDocumentView::loadingChanged(const QWebEngineLoadingInfo& loading) {
  // Only the end of this document's own load counts: one given up for it ends too, later.
  const bool ended = loading.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                     loading.status() == QWebEngineLoadingInfo::LoadFailedStatus;
  if (!ended || !loadedDocumentID_ || loading.url().host() != documentAddress_.host()) return;
  readyDocumentID_ = loadedDocumentID_;
  viewport_.webDocumentReady(this);
}

bool TarnwickWebDocumentView::isDocumentReady() const {
  return readyDocumentID_ && readyDocumentID_ == loadedDocumentID_ && !isPageDiscarded();
}

bool TarnwickWebDocumentView::answeredWithoutPage(std::function<void(const QVariant&)>& done) {
  if (!isPageDiscarded()) return false;
  // A page let go runs nothing: the answer is none, later, as the engine's would be.
  if (done) QTimer::singleShot(0, this, [done = std::move(done)] { done(QVariant()); });
  return true;
}

double TarnwickWebDocumentView::pageZoom() const { return page_->zoomFactor(); }

void TarnwickWebDocumentView::setPageZoom(double zoom) {
  // The point that stays: where the pointer turned the wheel, else the middle of the view. The
  // page notes it before the zoom changes what lies under it.
  const QPointF point = wheelZoomPoint_.value_or(QPointF(width() / 2.0, height() / 2.0));
  evaluateScript(holdZoomPointScript(point, width()));
  page_->setZoomFactor(zoom);
  // Fixed pages fit the window times the zoom, so the page is told what it is.
  evaluateScript(pageZoomScript(zoom));
}

QString TarnwickWebDocumentView::pageZoomScript(double zoom) {
  return QStringLiteral("window.tarnwickSetPageZoom && window.tarnwickSetPageZoom(%1);").arg(zoom, 0, 'g', 17);
}

QString TarnwickWebDocumentView::holdZoomPointScript(QPointF point, int viewWidth) {
  return QStringLiteral("window.tarnwickHoldZoomPoint && window.tarnwickHoldZoomPoint(%1, %2, %3);")
      .arg(point.x(), 0, 'g', 17)
      .arg(point.y(), 0, 'g', 17)
      .arg(viewWidth);
}

bool TarnwickWebDocumentView::event(QEvent* event) {
  if (event->type() == QEvent::ChildPolished) {
    QObject* child = static_cast<QChildEvent*>(event)->child();
    if (child && child->isWidgetType()) child->installEventFilter(this);
  }
  return QWebEngineView::event(event);
}

bool TarnwickWebDocumentView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    keyboardInPage_ = true;
  } else if (event->type() == QEvent::FocusOut) {
    // The reader took the keyboard elsewhere; a part of the view going away with its page is no
    // such move (its reason is "other"), nor is another window coming in front.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::OtherFocusReason && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      keyboardInPage_ = false;
    } else if (keyboardInPage_) {
      keepKeyboardAfterPageChange();
    }
  }
  if (event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers().testFlag(Qt::ControlModifier) && viewport_.attachedWebView() == this) {
      // One step a notch; a touchpad's small deltas add up to one.
      wheelDelta_ += wheel->angleDelta().y();
      if (std::abs(wheelDelta_) >= 120) {
        const int step = wheelDelta_ > 0 ? 1 : -1;
        wheelDelta_ = 0;
        const QWidget* source = qobject_cast<QWidget*>(watched);
        wheelZoomPoint_ = source ? QPointF(source->mapTo(this, wheel->position().toPoint())) : wheel->position();
        viewport_.zoomWebView(step);
        wheelZoomPoint_.reset();
      }
      return true;
    }
  }
  return QWebEngineView::eventFilter(watched, event);
}

void TarnwickWebDocumentView::keepKeyboardAfterPageChange() {
  // Another document in the view may come with a part of its own, and the keyboard the part before
  // had would go nowhere: the reader's next key (Space, an arrow) would scroll nothing. It comes
  // back here once the change is over, unless it went somewhere meanwhile.
  QTimer::singleShot(0, this, [this] {
    if (keyboardInPage_ && !QApplication::focusWidget() && isVisible() && window()->isActiveWindow()) {
      setFocus(Qt::OtherFocusReason);
    }
  });
}

void TarnwickWebDocumentView::evaluateScript(const QString& script, std::function<void(const QVariant&)> done) {
  if (answeredWithoutPage(done)) return;
  if (done) {
    page_->runJavaScript(script, QWebEngineScript::MainWorld, std::move(done));
  } else {
    page_->runJavaScript(script, QWebEngineScript::MainWorld);
  }
}

void TarnwickWebDocumentView::evaluateBridgeScript(const QString& script, std::function<void(const QVariant&)> done) {
  if (answeredWithoutPage(done)) return;
  if (done) {
    page_->runJavaScript(script, bridgeWorldId, std::move(done));
  } else {
    page_->runJavaScript(script, bridgeWorldId);
  }
}

void TarnwickWebDocumentView::handleMessage(const QString& name, const QJsonValue& body) {
  bool accepted = false;
  // A view whose tab is not the active one has no say over the viewport or the selection; its
  // page still gets its own blocks.
  if (name == WebBridgeMessages::blocksChannel) {
    accepted = handleBlocks(body);
  } else if (viewport_.attachedWebView() == this) {
    if (name == WebBridgeMessages::viewportChannel) {
      if (const auto report = WebBridgeMessages::parseViewport(body)) {
        viewport_.updateWebViewport(report->centerRatio, report->scrollRatio, report->page);
        accepted = true;
      }
    } else if (name == WebBridgeMessages::selectionChannel) {
      accepted = handleSelection(body);
    } else if (name == WebBridgeMessages::linkChannel || name == WebBridgeMessages::linkHoverChannel) {
      accepted = handleLink(name, body);
    }
  }
  emit bridgeMessageReceived(name, accepted);
}

QString TarnwickWebDocumentView::putBlocksScript(const WebPageBlocks& blocks, const QList<int>& wanted) {
  QJsonArray list;
  for (const int block : wanted) list.append(QJsonArray{block, QString::fromUtf8(blocks.blockHTML(block))});
  return QStringLiteral("window.tarnwickPutBlocks && window.tarnwickPutBlocks(") +
         QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + QStringLiteral(");");
}

bool TarnwickWebDocumentView::handleBlocks(const QJsonValue& body) {
  if (!blocks_) return false;
  const std::optional<QList<int>> wanted = WebBridgeMessages::parseBlocks(body, blocks_->blockCount());
  if (!wanted) return false;
  if (!wanted->isEmpty()) evaluateScript(putBlocksScript(*blocks_, *wanted));
  return true;
}

bool TarnwickWebDocumentView::handleLink(const QString& name, const QJsonValue& body) {
  const std::optional<WebLinkReport> link = WebBridgeMessages::parseLink(body);
  if (!link) return false;
  if (name == WebBridgeMessages::linkChannel) {
    QToolTip::hideText();
    emit linkActivated(link->href, baseURL_, link->newTab);
    return true;
  }
  // Where the link leads, beside the pointer, as a browser's status line would say it.
  const QString target = DocumentLink::resolve(link->href, baseURL_, QString()).target();
  if (target.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(QCursor::pos(), target, this);
  }
  emit linkHovered(target);
  return true;
}

bool TarnwickWebDocumentView::handleSelection(const QJsonValue& body) {
  const auto report = WebBridgeMessages::parseSelection(body);
  if (!report) return false;
  const QString text = report->text.trimmed();
  viewport_.setWebSelection(text, report->prefix);

  NativePassageSelection& selection = NativePassageSelection::shared();
  if (text.isEmpty() || !report->anchor || !isVisible()) {
    selection.clearValue(NativePassageSelection::Kind::markdown);
    return true;
  }
  // CSS pixels of the page's window, scaled by the page zoom into the view's coordinates.
  const double zoom = page_->zoomFactor();
  // Across from the line where the drag ended, as tall as all the selected lines.
  QRectF anchor = *report->anchor;
  if (report->lines) anchor.setCoords(anchor.left(), report->lines->first, anchor.right(), report->lines->second);
  const QPointF topLeft(anchor.x() * zoom, anchor.y() * zoom);
  const QSizeF size(std::max(anchor.width(), 1.0) * zoom, std::max(anchor.height(), 1.0) * zoom);
  const QRectF screenRect(mapToGlobal(topLeft), size);
  selection.setValue(NativePassageSelection::Value{
      .kind = NativePassageSelection::Kind::markdown,
      .text = text,
      // The page the selection starts on, when the page can tell; else the page on screen.
      .pageIndex = WebBridgeMessages::selectionPageIndex(report->page ? report->page : viewport_.currentPageNumber(),
                                                         viewport_.webPageCount()),
      .screenRect = screenRect,
  });
  return true;
}
