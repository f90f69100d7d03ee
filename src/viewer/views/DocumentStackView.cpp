#include "viewer/views/DocumentStackView.h"

#include "persistence/SettingsStore.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "shell/RootLayout.h"
#include "shell/views/ViewSlots.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentHostView.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QResizeEvent>

namespace {
// "Edit" with a pencil on the panel surface at 92%, in a 7-point rounded rectangle with a
// hairline border.
class EditButton : public TarnwickPlainButton {
 public:
  explicit EditButton(QWidget* parent) : TarnwickPlainButton(QStringLiteral("Edit"), parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
      QColor fill = Palette::canvas().current();
      fill.setAlphaF(0.92);
      painter.fillPath(shape, fill);
      painter.setPen(QPen(Palette::hairline().current(), 1));
      painter.drawPath(shape);
    }
    TarnwickPlainButton::paintEvent(event);
  }
};
}  // namespace

DocumentStackView::DocumentStackView(DocumentStore& documents, UIStore& ui, DocumentHostEnvironment environment,
                                     QWidget* parent)
    : QWidget(parent), documents_(documents), ui_(ui), environment_(std::move(environment)) {
  setAutoFillBackground(true);
  connect(&documents_, &DocumentStore::changed, this, &DocumentStackView::scheduleSync);
  // Of the UI store only the dark-mode flag matters here.
  connect(&ui_, &UIStore::changed, this, [this] {
    if (appliedDarkMode_ != ui_.isDarkMode()) scheduleSync();
  });
  if (environment_.settings) {
    connect(environment_.settings, &SettingsStore::changed, this, [this] {
      if (appliedBookStyles_ != bookStyles()) scheduleSync();
    });
  }
  sync();
}

DocumentStackView::~DocumentStackView() = default;

bool DocumentStackView::bookStyles() const { return !environment_.settings || environment_.settings->useBookStyles(); }

void DocumentStackView::setEditing(const ViewSlots* viewSlots, StatusStore* status) {
  viewSlots_ = viewSlots;
  status_ = status;
  if (!editButton_ && viewSlots_ && status_) {
    editButton_ = new EditButton(this);
    editButton_->setObjectName(QStringLiteral("editButton"));
    editButton_->setSymbol(QStringLiteral("pencil"));
    editButton_->setFont(FontToken::ui11Semibold());
    editButton_->setPadding(QMargins(11, 0, 11, 0));
    editButton_->setFixedHeight(30);
    connect(editButton_, &QAbstractButton::clicked, this, [this] {
      if (status_) RootLayout::beginEditingCurrentDocument(documents_, *status_);
    });
  }
  syncEditing();
}

void DocumentStackView::syncEditing() {
  const bool editing = documents_.editingSession() && viewSlots_ && viewSlots_->has(ViewSlot::editor);
  if (!editing || editorSession_ != documents_.editingSession().get()) {
    if (editor_) editor_->deleteLater();
    editor_ = nullptr;
    editorSession_ = nullptr;
  }
  if (editing && !editor_) {
    editor_ = viewSlots_->make(ViewSlot::editor, this);
    editorSession_ = documents_.editingSession().get();
    if (editor_) editor_->setGeometry(rect());
  }
  // The editor takes the hosts' place; they stay alive behind it.
  for (const Host& host : std::as_const(hosts_)) {
    if (host.view && editor_) host.view->hide();
  }
  if (editor_) {
    editor_->show();
    editor_->raise();
  } else if (activeHost_) {
    activeHost_->show();
  }
  if (editButton_) {
    editButton_->setVisible(!editor_ &&
                            RootLayout::showsEditButton(documents_, viewSlots_ && viewSlots_->has(ViewSlot::editor)));
    placeEditButton();
  }
}

void DocumentStackView::placeEditButton() {
  // A hidden button is placed when it shows: measuring its label loads its font, which a PDF
  // opened at launch would wait for.
  if (!editButton_ || editButton_->isHidden()) return;
  const QSize size = editButton_->sizeHint();
  editButton_->setGeometry(width() - 12 - size.width(), 12, size.width(), 30);
  editButton_->raise();
}

DocumentHostView* DocumentStackView::hostForTab(const QUuid& tabId) const {
  const auto found = hosts_.find(tabId);
  return found == hosts_.end() ? nullptr : found->view.data();
}

bool DocumentStackView::applyInputs(Host& host, const HostInputs& inputs) {
  if (host.inputs == inputs) return false;
  host.inputs = inputs;
  host.view->applyInputs(inputs.driver, inputs.isDarkMode, inputs.isActive, inputs.bookStyles);
  return true;
}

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
  appliedDarkMode_ = dark;
  const bool styles = bookStyles();
  appliedBookStyles_ = styles;
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Palette::windowBackground().resolve(dark ? Appearance::dark : Appearance::light));
  setPalette(colours);
  if (environment_.viewport) environment_.viewport->setDarkModeRenderingEnabled(dark);

  // Hosts of closed tabs go, with their views.
  const QList<DocumentTabState>& tabs = documents_.tabs();
  for (auto it = hosts_.begin(); it != hosts_.end();) {
    const bool open =
        std::any_of(tabs.begin(), tabs.end(), [&](const DocumentTabState& tab) { return tab.id == it.key(); });
    if (open && it->view) {
      ++it;
      continue;
    }
    if (DocumentHostView* host = it->view) {
      host->applyInputs(nullptr, dark, false);  // lets go of the controller first
      host->hide();
      host->deleteLater();
    }
    it = hosts_.erase(it);
  }

  const std::optional<QUuid> activeId = documents_.activeTabId();
  Host* active = nullptr;
  for (const DocumentTabState& tab : tabs) {
    Host& host = hosts_[tab.id];
    if (!host.view) {
      host.view = new DocumentHostView(environment_, this);
      host.view->setGeometry(rect());
      host.inputs.reset();
    }
    if (activeId == tab.id) active = &host;
  }
  // Inactive hosts first, so that the active one attaches last and keeps the controller.
  for (const DocumentTabState& tab : tabs) {
    Host& host = hosts_[tab.id];
    if (&host == active) continue;
    host.view->hide();
    applyInputs(host, HostInputs{tab.driver, dark, false, styles});
  }
  if (active) {
    // Shown before its inputs apply, so that its view has its real size when a document is
    // fitted and a position restored.
    active->view->show();
    active->view->raise();
    const DocumentTabState* tab = documents_.tab(*activeId);
    const bool heard = applyInputs(*active, HostInputs{tab ? tab->driver : nullptr, dark, true, styles});
    // A position asked for the document already shown (a page given with a document already
    // open) reaches the viewer here. A retry's higher count is not a new request.
    std::optional<PendingViewportRestore> restore = documents_.pendingViewportRestore();
    if (restore) restore->attempts = 0;
    if (!heard && restore && restore != seenRestore_) {
      QMetaObject::invokeMethod(this, environment_.applyPendingViewportRestore, Qt::QueuedConnection);
    }
    seenRestore_ = restore;
  }
  // The keyboard follows the document to the new tab, unless the reader is typing elsewhere.
  DocumentHostView* shown = active ? active->view.data() : nullptr;
  if (shown && shown != activeHost_ && focusHere) shown->setFocus();
  activeHost_ = shown;
  syncEditing();
}

void DocumentStackView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (const Host& host : std::as_const(hosts_)) {
    if (host.view) host.view->setGeometry(rect());
  }
  if (editor_) editor_->setGeometry(rect());
  placeEditButton();
}
