#pragma once

#include <QUuid>

// Asks the tab strip to start renaming a tab. A new nonce makes every request a new value,
// so asking twice for the same tab is still seen as a change.
struct TabRenameRequest {
  QUuid tabId;
  QUuid nonce = QUuid::createUuid();

  bool operator==(const TabRenameRequest&) const = default;
};
