#include "app/views/MainWindow.h"

#include "app/state/StatusStore.h"
#include "app/style/FontToken.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MainWindow::MainWindow(StatusStore& status, QWidget* parent) : QMainWindow(parent), status_(status) {
  setWindowTitle(QStringLiteral("Tarnwick"));
  setMinimumSize(640, 440);
  resize(1180, 800);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);

  auto* statusRow = new QHBoxLayout();
  statusRow->setContentsMargins(8, 2, 8, 2);
  statusLine_ = new QLabel(central);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  statusLine_->setFont(FontToken::ui11());
  statusLine_->setTextFormat(Qt::PlainText);
  statusRow->addWidget(statusLine_, 1);
  viewportLabel_ = new QLabel(central);
  viewportLabel_->setObjectName(QStringLiteral("viewportLabel"));
  viewportLabel_->setFont(FontToken::ui11());
  viewportLabel_->setTextFormat(Qt::PlainText);
  statusRow->addWidget(viewportLabel_);
  layout->addLayout(statusRow);
  setCentralWidget(central);

  connect(&status_, &StatusStore::changed, this, &MainWindow::refreshStatus);
  refreshStatus();
}

void MainWindow::setDocumentView(QWidget* view) {
  auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
  if (documentView_) {
    layout->removeWidget(documentView_);
    documentView_->hide();
  } else if (QLayoutItem* stretch = layout->itemAt(0); stretch && stretch->spacerItem()) {
    delete layout->takeAt(0);
  }
  documentView_ = view;
  if (view) {
    layout->insertWidget(0, view, 1);
    view->show();
  } else {
    layout->insertStretch(0, 1);
  }
}

void MainWindow::setViewportLabels(const QString& pageText, const QString& zoomText) {
  viewportLabel_->setText(pageText + QStringLiteral("   ") + zoomText);
}

void MainWindow::refreshStatus() { statusLine_->setText(status_.current()); }
