#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands in for the desktop's handler of the given schemes while it lives: what the application
// asked the desktop to open, in order. With `takes` false no program takes an address, as on a
// desktop without a browser.
class DesktopUrlSpy : public QObject {
  Q_OBJECT
 public:
  explicit DesktopUrlSpy(QStringList schemes, bool takes = true);
  ~DesktopUrlSpy() override;

  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.append(url); }

 private:
  QStringList schemes_;
};
