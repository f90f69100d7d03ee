#include "app/views/MainWindow.h"

#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/style/FontToken.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "shell/views/RecentHomeView.h"
#include "xray/XRayStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

MainWindow::MainWindow(StatusStore& status, QWidget* parent) : QMainWindow(parent), status_(status) {
  setWindowTitle(QStringLiteral("Tarnwick"));
  setMinimumSize(640, 440);
  resize(1180, 800);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  area_ = new QWidget(central);
  areaLayout_ = new QStackedLayout(area_);
  layout->addWidget(area_, 1);

  // Empty, the player's row takes no room.
  playerRow_ = new QHBoxLayout();
  playerRow_->setContentsMargins(8, 4, 8, 0);
  playerRow_->addStretch(1);
  playerRow_->addStretch(1);
  layout->addLayout(playerRow_);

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
  xrayButton_ = new TarnwickPlainButton(QStringLiteral("X-Ray"), central);
  xrayButton_->setObjectName(QStringLiteral("xrayButton"));
  xrayButton_->setSymbol(QStringLiteral("sparkle.magnifyingglass"));
  xrayButton_->setFont(FontToken::ui11());
  xrayButton_->setPadding(QMargins(6, 2, 6, 2));
  xrayButton_->setToolTip(QStringLiteral("Document X-Ray"));
  xrayButton_->setAccessibleName(QStringLiteral("Document X-Ray"));
  xrayButton_->hide();
  connect(xrayButton_, &QAbstractButton::clicked, this, [this] {
    if (!xray_) return;
    if (xray_->isVisible()) {
      xray_->close();
      return;
    }
    xray_->setFilterQuery(QString());
    xray_->setActiveEntry(std::nullopt);
    xray_->setVisible(true);
  });
  statusRow->addWidget(xrayButton_);
  layout->addLayout(statusRow);
  setCentralWidget(central);

  connect(&status_, &StatusStore::changed, this, &MainWindow::refreshStatus);
  refreshStatus();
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

void MainWindow::setPlayerBar(QWidget* bar) {
  if (playerBar_) {
    playerRow_->removeWidget(playerBar_);
    playerBar_->hide();
  }
  playerBar_ = bar;
  if (!bar) return;
  // A new parent hides a widget; the bar alone decides whether it shows.
  const bool shown = !bar->isHidden();
  playerRow_->insertWidget(1, bar, 0, Qt::AlignCenter);
  bar->setVisible(shown);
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

void MainWindow::setViewportLabels(const QString& pageText, const QString& zoomText) {
  viewportLabel_->setText(pageText + QStringLiteral("   ") + zoomText);
}

void MainWindow::refreshStatus() { statusLine_->setText(status_.current()); }

void MainWindow::followXRay(XRayStore& xray) {
  xray_ = &xray;
  connect(&xray, &Store::changed, this, &MainWindow::refreshXRayButton);
  xrayButton_->show();
  refreshXRayButton();
}

void MainWindow::refreshXRayButton() {
  if (!xray_) return;
  const bool available = xray_->isIndexing() || xray_->isReady();
  xrayButton_->setEnabled(available);
  // In the accent while shown; faint while there is nothing to show.
  if (xray_->isVisible()) {
    xrayButton_->setForeground(DynamicColor{Palette::accent(), Palette::accent()});
  } else {
    xrayButton_->setForeground(withOpacity(Palette::mutedInk(), available ? 1.0 : 0.4));
  }
}
