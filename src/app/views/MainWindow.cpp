#include "app/views/MainWindow.h"

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "shell/views/RecentHomeView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

MainWindow::MainWindow(StatusStore& status, QWidget* parent) : QMainWindow(parent), status_(&status) {
  setWindowTitle(QStringLiteral("Tarnwick"));
  setMinimumSize(640, 440);
  resize(1180, 800);
  // Tooltips show whether or not the desktop has made the window the active one (it may not after
  // a dialog closes, and never without a window manager).
  setAttribute(Qt::WA_AlwaysShowToolTips);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  area_ = new QWidget(central);
  areaLayout_ = new QStackedLayout(area_);
  layout->addWidget(area_, 1);
  setCentralWidget(central);
  // The status channel hears when the reader acts, so that a failure's toast stays until then.
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (status_ && (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    status_->noteUserInput();
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::setTopBar(QWidget* bar) {
  auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
  if (topBar_) {
    layout->removeWidget(topBar_);
    topBar_->hide();
  }
  topBar_ = bar;
  if (!bar) return;
  bar->setParent(centralWidget());
  layout->insertWidget(0, bar);
  bar->show();
}

void MainWindow::replaceInArea(QPointer<QWidget>& slot, QWidget* widget) {
  if (slot) {
    areaLayout_->removeWidget(slot);
    slot->hide();
  }
  slot = widget;
  if (widget) areaLayout_->addWidget(widget);
  showArea();
}

void MainWindow::setDocumentView(QWidget* view) { replaceInArea(documentView_, view); }

void MainWindow::setHomeView(QWidget* home) { replaceInArea(homeView_, home); }

void MainWindow::setHomeShown(bool shown) {
  homeShown_ = shown;
  showArea();
}

void MainWindow::showArea() {
  QWidget* shown = homeShown_ && homeView_ ? homeView_.data() : documentView_.data();
  if (shown) areaLayout_->setCurrentWidget(shown);
}

void MainWindow::followHome(AppState& state) {
  const auto update = [this, &state] { setHomeShown(RecentHomeView::takesDocumentArea(state)); };
  connect(state.documents.get(), &Store::changed, this, update);
  connect(&state, &Store::changed, this, update);
  update();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closeGuard_ && !closeGuard_()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}
