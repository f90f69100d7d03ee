#include "support/DesktopUrlSpy.h"

#include <QDesktopServices>

DesktopUrlSpy::DesktopUrlSpy(QStringList schemes) : schemes_(std::move(schemes)) {
  for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
}

DesktopUrlSpy::~DesktopUrlSpy() {
  for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}
