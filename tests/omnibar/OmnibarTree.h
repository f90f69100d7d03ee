#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A folder tree made for one test: files are written empty, folders as their paths need them.
class OmnibarTree {
 public:
  OmnibarTree() : root_(QDir(dir_.path()).canonicalPath()) {}
  explicit OmnibarTree(const QString& root) : root_(QDir::cleanPath(root)) { QDir().mkpath(root_); }

  const QString& root() const { return root_; }
  QString path(const QString& relative) const { return root_ + u'/' + relative; }

  QString file(const QString& relative) const {
    const QString full = path(relative);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(full).path()));
    QFile out(full);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << full.toStdString();
    return full;
  }
  QString folder(const QString& relative) const {
    const QString full = path(relative);
    EXPECT_TRUE(QDir().mkpath(full));
    return full;
  }
  void link(const QString& target, const QString& relative) const {
    EXPECT_TRUE(QFile::link(target, path(relative))) << relative.toStdString();
  }

 private:
  QTemporaryDir dir_;
  QString root_;
};
