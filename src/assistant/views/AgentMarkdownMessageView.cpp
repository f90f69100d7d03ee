#include "assistant/views/AgentMarkdownMessageView.h"

#include "app/state/UIStore.h"
#include "assistant/AgentMessagePage.h"
#include "viewer/views/WebDocumentPage.h"
#include "viewer/views/WebDocumentScheme.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QWheelEvent>

namespace {
constexpr qreal kCornerRadius = 6;
// The engine lays the page out again a little after the widget's width changed; the content is
// measured once the page reports the new width (checked every 60 ms, 30 times at most).
constexpr int kWidthSettleMs = 60;
constexpr int kWidthChecks = 30;
}  // namespace

AgentMarkdownMessageView::AgentMarkdownMessageView(UIStore* ui, int initialHeight, QWidget* parent)
    : QWebEngineView(parent), ui_(ui), height_(initialHeight) {
  page_ =
      new WebDocumentPage(WebDocumentScheme::profile(), this, [](const QUrl& url) { QDesktopServices::openUrl(url); });
  page_->setBackgroundColor(Qt::transparent);
  connect(page_, &QWebEnginePage::loadFinished, this, [this] { loadFinished(); });
  setPage(page_);
  setContextMenuPolicy(Qt::NoContextMenu);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(height_);
  widthSettled_.setSingleShot(true);
  widthSettled_.setInterval(kWidthSettleMs);
  connect(&widthSettled_, &QTimer::timeout, this, [this] { measureAtNewWidth(); });
  if (ui_) {
    connect(ui_, &UIStore::changed, this, [this] {
      if (!pageAddress_.isEmpty() && darkMode() != loadedDark_) refresh();
    });
  }
}

AgentMarkdownMessageView::~AgentMarkdownMessageView() {
  if (!pageAddress_.isEmpty()) WebDocumentScheme::removeDocument(pageAddress_);
  // Script answers still on their way find no page and do nothing.
  WebDocumentPage* page = page_;
  page_ = nullptr;
  delete page;
}

bool AgentMarkdownMessageView::darkMode() const { return !ui_ || ui_->isDarkMode(); }

void AgentMarkdownMessageView::setMarkdown(const QString& markdown) {
  markdown_ = markdown;
  refresh();
}

void AgentMarkdownMessageView::refresh() {
  const bool dark = darkMode();
  const bool changed = markdown_ != loadedMarkdown_ || (!pageAddress_.isEmpty() && dark != loadedDark_);
  if (!changed) {
    measureHeight();
    return;
  }
  loadedMarkdown_ = markdown_;
  loadedDark_ = dark;
  if (!pageAddress_.isEmpty()) WebDocumentScheme::removeDocument(pageAddress_);
  pageAddress_ = WebDocumentScheme::addDocument(AgentMessagePage::build(markdown_, dark).toUtf8(), QUrl());
  pageLoaded_ = false;
  page_->setDocumentAddress(pageAddress_);
  page_->load(pageAddress_);
}

void AgentMarkdownMessageView::loadFinished() {
  if (!page_) return;
  pageLoaded_ = true;
  QPointer<AgentMarkdownMessageView> self(this);
  page_->runJavaScript(AgentMessagePage::renderMathScript, [self](const QVariant&) {
    if (self && self->page_) self->measureHeight();
  });
}

void AgentMarkdownMessageView::measureHeight() {
  QPointer<AgentMarkdownMessageView> self(this);
  page_->runJavaScript(AgentMessagePage::measureScript, [self](const QVariant& result) {
    if (!self || !self->page_) return;
    const int target = AgentMessagePage::heightFor(result);
    emit self->heightMeasured(target);
    if (!AgentMessagePage::shouldResize(self->height_, target)) return;
    QMetaObject::invokeMethod(
        self, [self, target] { self->applyHeight(target); }, Qt::QueuedConnection);
  });
}

void AgentMarkdownMessageView::measureAtNewWidth() {
  if (!pageLoaded_) return;  // the load measures when it finishes
  QPointer<AgentMarkdownMessageView> self(this);
  page_->runJavaScript(QStringLiteral("window.innerWidth"), [self](const QVariant& pageWidth) {
    if (!self || !self->page_) return;
    // Measured before the engine took the new width, the old wrapping would come back.
    if (pageWidth.toInt() != self->width() && ++self->widthChecks_ < kWidthChecks) {
      self->widthSettled_.start();
      return;
    }
    self->widthChecks_ = 0;
    self->measureHeight();
  });
}

void AgentMarkdownMessageView::applyHeight(int target) {
  if (height_ == target) return;
  height_ = target;
  setFixedHeight(target);
  emit messageHeightChanged(target);
}

bool AgentMarkdownMessageView::event(QEvent* event) {
  // The engine draws into a child widget of its own, made and remade as pages come and go; its
  // wheel events are what a pointer over the message sends.
  if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
    if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
      child->removeEventFilter(this);
      child->installEventFilter(this);
    }
  }
  return QWebEngineView::event(event);
}

bool AgentMarkdownMessageView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
    forwardWheel(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
    return true;
  }
  return QWebEngineView::eventFilter(watched, event);
}

void AgentMarkdownMessageView::forwardWheel(QWidget* from, QWheelEvent* event) {
  QWidget* target = nullptr;
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
      target = area->viewport();
      break;
    }
  }
  if (!target) target = parentWidget();
  if (!target) return;
  const QPointF position = target->mapFromGlobal(from->mapToGlobal(event->position()));
  QWheelEvent forwarded(position, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                        event->modifiers(), event->phase(), event->inverted(), event->source(),
                        event->pointingDevice());
  QCoreApplication::sendEvent(target, &forwarded);
}

void AgentMarkdownMessageView::resizeEvent(QResizeEvent* event) {
  QWebEngineView::resizeEvent(event);
  // Text wraps anew at another width: a panel that is laid out or resized gets its height again.
  if (event->oldSize().width() != event->size().width()) {
    widthChecks_ = 0;
    widthSettled_.start();
  }
  if (isWindow()) return;  // only ever a block inside a panel
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}
