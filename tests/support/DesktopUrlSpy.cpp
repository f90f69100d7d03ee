#include "support/DesktopUrlSpy.h"

#include "platform/desktop/DesktopLinks.h"

#include <QDesktopServices>
#include <QPointer>

DesktopUrlSpy::DesktopUrlSpy(QStringList schemes, bool takes) : schemes_(std::move(schemes)) {
  for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
  // The application's own way out: addresses of the spied schemes are noted and answered here;
  // others are taken by no program.
  DesktopLinks::setOpener([spy = QPointer<DesktopUrlSpy>(this), takes](const QUrl& url, DesktopLinks::Answer answer) {
    const bool spied = spy && spy->schemes_.contains(url.scheme());
    if (spied) spy->open(url);
    answer(spied && takes);
  });
}

DesktopUrlSpy::~DesktopUrlSpy() {
  DesktopLinks::setOpener(std::nullopt);
  for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
}
