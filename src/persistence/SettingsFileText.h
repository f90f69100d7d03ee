#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The settings file (~/.tarnwick/.env) line by line, each line's bytes kept as they are. A line of
// UTF-8 text in the KEY=value grammar gives a setting; a line with a byte that is not UTF-8 gives
// none but stays in place, so one bad byte never costs the other lines, and a write puts back every
// line it did not change. Grammar: blank lines and "#" comments are no settings; the key is the
// text before the first "=", the value the text after it, both trimmed; quotes stay; the last line
// of a key wins.
class SettingsFileText {
 public:
  struct Line {
    QByteArray bytes;
    // The key, when the text before the first "=" reads as UTF-8 (even when the value does not).
    std::optional<QString> key;
    // The value, when the whole line is UTF-8 text.
    std::optional<QString> value;
  };

  static SettingsFileText parse(const QByteArray& bytes);
  // The file at `path`; empty when there is none.
  static Result<SettingsFileText> read(const QString& path);

  const QList<Line>& lines() const { return lines_; }
  // The settings the readable lines give, the last line of a key winning.
  QMap<QString, QString> values() const;
  // 1-based numbers of the lines that hold a byte that is not UTF-8.
  QList<int> unreadableLines() const;
  // Whether a line (readable or not) names the key.
  bool hasKey(const QString& key) const;
  // Puts KEY=value in place of the key's last line, or at the end when no line names it.
  void set(const QString& key, const QString& value);
  // The lines joined as they were read, with a final line feed only where the file had one.
  QByteArray bytes() const;

 private:
  qsizetype lastLineOf(const QString& key) const;

  QList<Line> lines_;
  bool finalLineFeed_ = false;
};
