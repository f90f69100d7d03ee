/*
 * Adds a file button to the shared toast row. Each refresh in the base class asks symbolFor for
 * the symbol and then calls eventChanged, which replaces the button to match the event now held.
 */
#include "shell/views/StatusActionToastView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "platform/desktop/FileManager.h"

#include <QHBoxLayout>

StatusActionToastView::StatusActionToastView(const StatusEvent& event, QWidget* parent)
    : StatusToastView(event, Chrome{9, 34, 560, 0.82, 0.10}, parent) {
  setObjectName(QStringLiteral("actionToast"));
  // The base constructor cannot do this: during it, virtual calls do not reach this class.
  refresh();
}

std::pair<QString, QColor> StatusActionToastView::symbolFor(const StatusEvent&) const {
  return {QStringLiteral("doc.on.clipboard"), Palette::accent()};
}

void StatusActionToastView::eventChanged() {
  // Deleting the button also takes it out of the row, so repeated refreshes never leave two.
  delete revealButton_;
  revealButton_ = nullptr;
  const std::optional<QString>& detail = event().detail;
  if (!detail || detail->trimmed().isEmpty()) return;
  revealButton_ = new TarnwickPlainButton(QStringLiteral("File Manager"), this);
  revealButton_->setObjectName(QStringLiteral("revealButton"));
  revealButton_->setSymbol(QStringLiteral("folder"));
  revealButton_->setFont(FontToken::ui12Semibold());
  revealButton_->setForeground(Palette::accent());
  revealButton_->setToolTip(*detail);
  const QString path = *detail;  // untrimmed, as the tooltip shows it
  // The lambda owns its copy of the path, and the connection goes with the button.
  connect(revealButton_, &QAbstractButton::clicked, revealButton_, [path] { FileManager::reveal(path); });
  row()->addWidget(revealButton_, 0, Qt::AlignVCenter);
}
