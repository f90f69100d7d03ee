/*
 * Lays out the sidebar as a lasting header over one exchangeable body. The constructor builds the
 * header, wires its buttons to the controller and listens to the UI store; sync then reads the tab
 * from that store and swaps the body when the tab differs from the one shown. Clicks on the header
 * change nothing here directly: they go to the controller, and the view follows the store. The
 * store, status, controller and document pointers are used without a null check and must stay
 * valid while the panel lives.
 */
#include "shell/views/SidebarPanelView.h"

#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "platform/desktop/ShortcutNotation.h"
#include "shell/views/SearchResultsPanel.h"
#include "shell/views/ViewSlots.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// The button shows only a symbol, so the help text doubles as its accessible name. With 26 for the
// button and 5 of margin above and below, the header row comes to 36 high.
TarnwickPlainButton* headerButton(const QString& symbol, const QString& help, const QString& name, QWidget* parent) {
  auto* button = new TarnwickPlainButton(QString(), parent);
  button->setObjectName(name);
  button->setSymbol(symbol);
  button->setFont(FontToken::ui10Semibold());
  button->setForeground(Palette::mutedInk());
  button->setFixedSize(26, 26);
  button->setToolTip(help);
  button->setAccessibleName(help);
  return button;
}
}  // namespace

QString SidebarPanelView::title(LeftSidebarTab tab) {
  switch (tab) {
    case LeftSidebarTab::files: return QStringLiteral("EXPLORER");
    case LeftSidebarTab::search: return QStringLiteral("SEARCH");
    case LeftSidebarTab::outline: return QStringLiteral("OUTLINE");
  }
  // Only a value that the switch does not list gets here; it gives a null string.
  return {};
}

SidebarPanelView::SidebarPanelView(SidebarPanelEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
  setObjectName(QStringLiteral("sidebarPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("sidebarHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 5, 8, 5);
  row->setSpacing(0);
  title_ = new ToneLabel(Palette::mutedInk(), 1, header);
  title_->setObjectName(QStringLiteral("title"));
  QFont font = FontToken::ui10Semibold();
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
  title_->setFont(font);
  row->addWidget(title_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  collapse_ = headerButton(
      QStringLiteral("arrow.down.right.and.arrow.up.left"),
      QStringLiteral("Collapse to find widget (%1)").arg(ShortcutNotation::linuxLabel(QStringLiteral("⌘F"))),
      QStringLiteral("collapse"), header);
  row->addWidget(collapse_, 0, Qt::AlignVCenter);
  close_ =
      headerButton(QStringLiteral("xmark"), QStringLiteral("Close sidebar (Esc)"), QStringLiteral("close"), header);
  row->addWidget(close_, 0, Qt::AlignVCenter);
  column->addWidget(header);

  UIController* controller = environment_.controller;
  UIStore* ui = environment_.ui;
  StatusStore* status = environment_.status;
  // The lambdas copy the three pointers and do not read environment_. With this as context, the
  // connections end with the panel.
  connect(collapse_, &QAbstractButton::clicked, this, [=] { controller->toggleSearchPanel(*ui, *status); });
  connect(close_, &QAbstractButton::clicked, this, [=] { controller->hideSidebar(*ui, *status); });
  connect(ui, &UIStore::changed, this, &SidebarPanelView::sync);
  // The first body is built here, without waiting for the store to change.
  sync();
}

void SidebarPanelView::sync() {
  const LeftSidebarTab tab = environment_.ui->leftSidebarTab();
  // Store changes that leave the tab alone must not rebuild the body, which would lose its state.
  // tab_ starts as search, so without built_ a panel opened on the search tab would return here
  // with no body.
  if (built_ && tab == tab_) return;
  built_ = true;
  tab_ = tab;
  title_->setText(title(tab));
  collapse_->setVisible(tab == LeftSidebarTab::search);
  if (body_) {
    // The old body may be what set off this change, so it is deleted later, from the event loop.
    // Until then it is hidden, which keeps it from taking room beside the new one.
    body_->hide();
    body_->deleteLater();
  }
  body_ = makeBody(tab);
  layout()->addWidget(body_);
  // The body takes all the height the header leaves. The cast holds because the constructor
  // installs a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->setStretchFactor(body_, 1);
  body_->show();
}

QWidget* SidebarPanelView::makeBody(LeftSidebarTab tab) {
  switch (tab) {
    case LeftSidebarTab::files: {
      if (environment_.viewSlots) {
        if (QWidget* files = environment_.viewSlots->make(ViewSlot::workspaceFiles, this)) return files;
      }
      UIController* controller = environment_.controller;
      UIStore* ui = environment_.ui;
      StatusStore* status = environment_.status;
      return new UnavailablePanel([=] { controller->hideSidebar(*ui, *status); }, this);
    }
    case LeftSidebarTab::search: {
      auto* search = new QWidget(this);
      search->setObjectName(QStringLiteral("searchBody"));
      auto* column = new QVBoxLayout(search);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(0);
      if (environment_.makeFindBar) {
        auto* padded = new QVBoxLayout();
        padded->setContentsMargins(10, 8, 10, 6);
        // The factory may return null; the search body then has only the margins above its
        // results.
        if (QWidget* bar = environment_.makeFindBar(search)) padded->addWidget(bar);
        column->addLayout(padded);
      }
      column->addWidget(
          new SearchResultsPanel(*environment_.documents, *environment_.ui, environment_.openSearchResult, search), 1);
      return search;
    }
    case LeftSidebarTab::outline: {
      // The factory must return a widget: sync shows the result without checking it.
      if (environment_.makeOutline) return environment_.makeOutline(this);
      return new QWidget(this);
    }
  }
  return new QWidget(this);
}
