#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Stands in for the desktop's handler of the given schemes while it lives: what the application
// asked QDesktopServices to open, in order.
class DesktopUrlSpy : public QObject {
  Q_OBJECT
 public:
  explicit DesktopUrlSpy(QStringList schemes);
  ~DesktopUrlSpy() override;

  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.append(url); }

 private:
  QStringList schemes_;
};
