#include "viewer/views/DocumentStackView.h"

#include "app/Palette.h"
#include "app/UIStore.h"
#include "documents/DocumentStore.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentHostView.h"

#include <QApplication>
#include <QPalette>
#include <QResizeEvent>

DocumentStackView::DocumentStackView(DocumentStore& documents, UIStore& ui, DocumentHostEnvironment environment,
                                     QWidget* parent)
    : QWidget(parent), documents_(documents), ui_(ui), environment_(std::move(environment)) {
  setAutoFillBackground(true);
  connect(&documents_, &DocumentStore::changed, this, &DocumentStackView::scheduleSync);
  connect(&ui_, &UIStore::changed, this, &DocumentStackView::scheduleSync);
  sync();
}

DocumentStackView::~DocumentStackView() = default;

DocumentHostView* DocumentStackView::hostForTab(const QUuid& tabId) const { return hosts_.value(tabId); }

DocumentHostView* DocumentStackView::activeHost() const { return activeHost_; }

void DocumentStackView::scheduleSync() {
  if (syncScheduled_) return;
  syncScheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (syncScheduled_) sync();
      },
      Qt::QueuedConnection);
}

void DocumentStackView::sync() {
  syncScheduled_ = false;
  QWidget* focused = QApplication::focusWidget();
  const bool focusHere = !focused || focused == this || isAncestorOf(focused);
  const bool dark = ui_.isDarkMode();
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Palette::windowBackground().resolve(dark ? Appearance::dark : Appearance::light));
  setPalette(colours);
  if (environment_.viewport) environment_.viewport->setDarkModeRenderingEnabled(dark);

  // Hosts of closed tabs go, with their views.
  const QList<DocumentTabState>& tabs = documents_.tabs();
  for (auto it = hosts_.begin(); it != hosts_.end();) {
    const bool open = std::any_of(tabs.begin(), tabs.end(), [&](const DocumentTabState& tab) { return tab.id == it.key(); });
    if (open && it.value()) {
      ++it;
      continue;
    }
    if (DocumentHostView* host = it.value()) {
      host->applyInputs(nullptr, dark, false);  // lets go of the controller first
      host->hide();
      host->deleteLater();
    }
    it = hosts_.erase(it);
  }

  const std::optional<QUuid> activeId = documents_.activeTabId();
  DocumentHostView* active = nullptr;
  for (const DocumentTabState& tab : tabs) {
    QPointer<DocumentHostView>& host = hosts_[tab.id];
    if (!host) {
      host = new DocumentHostView(environment_, this);
      host->setGeometry(rect());
    }
    if (activeId == tab.id) active = host;
  }
  // Inactive hosts first, so that the active one attaches last and keeps the controller.
  for (const DocumentTabState& tab : tabs) {
    DocumentHostView* host = hosts_.value(tab.id);
    if (host == active) continue;
    host->hide();
    host->applyInputs(tab.driver, dark, false);
  }
  if (active) {
    // Shown before its inputs apply, so that its view has its real size when a document is
    // fitted and a position restored.
    active->show();
    active->raise();
    const DocumentTabState* tab = documents_.tab(*activeId);
    active->applyInputs(tab ? tab->driver : nullptr, dark, true);
  }
  // The keyboard follows the document to the new tab, unless the reader is typing elsewhere.
  if (active && active != activeHost_ && focusHere) active->setFocus();
  activeHost_ = active;
}

void DocumentStackView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (const QPointer<DocumentHostView>& host : std::as_const(hosts_)) {
    if (host) host->setGeometry(rect());
  }
}
