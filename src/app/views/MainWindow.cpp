#include "app/views/MainWindow.h"

#include "app/FontToken.h"
#include "app/StatusStore.h"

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

  statusLine_ = new QLabel(central);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  statusLine_->setFont(FontToken::ui11());
  statusLine_->setTextFormat(Qt::PlainText);
  layout->addWidget(statusLine_);
  setCentralWidget(central);

  connect(&status_, &StatusStore::changed, this, &MainWindow::refreshStatus);
  refreshStatus();
}

void MainWindow::refreshStatus() { statusLine_->setText(status_.current()); }
