#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

// What a web-shown document gives the web view: the whole page, the base address for its
// relative links and resources, and how many logical pages the viewer slices it into.
// The web view reloads only when the id changes, so a driver makes this once.
struct WebDocumentContent {
  QUuid id = QUuid::createUuid();
  QString html;
  QUrl baseURL;
  int logicalPageCount = 0;

  bool operator==(const WebDocumentContent&) const = default;
};
