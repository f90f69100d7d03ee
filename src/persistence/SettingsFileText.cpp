#include "persistence/SettingsFileText.h"

#include <QFile>
#include <QStringDecoder>

namespace {
std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}
}  // namespace

SettingsFileText SettingsFileText::parse(const QByteArray& bytes) {
  SettingsFileText file;
  if (bytes.isEmpty()) return file;
  QList<QByteArray> pieces = bytes.split('\n');
  file.finalLineFeed_ = bytes.endsWith('\n');
  if (file.finalLineFeed_) pieces.removeLast();
  file.lines_.reserve(pieces.size());
  for (QByteArray& piece : pieces) {
    Line line;
    const qsizetype equals = piece.indexOf('=');
    const std::optional<QString> text = strictUtf8(piece);
    const QString trimmed = text ? text->trimmed() : QString();
    const bool setting = text ? !trimmed.startsWith(QLatin1Char('#')) : !piece.trimmed().startsWith('#');
    if (equals >= 0 && setting) {
      if (std::optional<QString> key = strictUtf8(piece.left(equals)); key && !key->trimmed().isEmpty()) {
        line.key = key->trimmed();
        if (text) line.value = text->mid(text->indexOf(QLatin1Char('=')) + 1).trimmed();
      }
    }
    line.bytes = std::move(piece);
    file.lines_.append(std::move(line));
  }
  return file;
}

Result<SettingsFileText> SettingsFileText::read(const QString& path) {
  QFile file(path);
  if (!file.exists()) return SettingsFileText{};
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return fail(file.errorString());
  return parse(bytes);
}

QMap<QString, QString> SettingsFileText::values() const {
  QMap<QString, QString> values;
  for (const Line& line : lines_) {
    if (line.key && line.value) values.insert(*line.key, *line.value);
  }
  return values;
}

QList<int> SettingsFileText::unreadableLines() const {
  QList<int> numbers;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    if (!strictUtf8(lines_[i].bytes)) numbers.append(int(i + 1));
  }
  return numbers;
}

qsizetype SettingsFileText::lastLineOf(const QString& key) const {
  for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
    if (lines_[i].key == key) return i;
  }
  return -1;
}

bool SettingsFileText::hasKey(const QString& key) const { return lastLineOf(key) >= 0; }

void SettingsFileText::set(const QString& key, const QString& value) {
  Line line{(key + QLatin1Char('=') + value).toUtf8(), key, value};
  if (const qsizetype at = lastLineOf(key); at >= 0) {
    lines_[at] = std::move(line);
  } else {
    lines_.append(std::move(line));
  }
}

QByteArray SettingsFileText::bytes() const {
  QByteArray joined;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines_[i].bytes;
  }
  if (finalLineFeed_ && !lines_.isEmpty()) joined += '\n';
  return joined;
}
