#include "base/StoredPreference.h"

#include "base/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// The user-defaults file's text grammar, as QSettings' own INI files have it for the values kept
// here: "[section]" headers ("General" is the top level), "key=value" lines, ";" or "#" comments;
// a value may be quoted ("..."), takes C-style backslash escapes, a leading "@" is doubled, and a
// byte array is "@ByteArray(...)".
struct PreferenceLine {
  QByteArray bytes;
  // Set for a header line: the section it opens.
  std::optional<QString> section;
  // Set for a setting the store can read: its key within the section and its value.
  std::optional<QString> key;
  QVariant value;
};

QMutex refusalsMutex;
QList<int> unreadableLineNumbers;
QStringList refusedValues;
// The same, each as the key and why, without the value.
QStringList refusedBriefs;

std::optional<QString> strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// The text of a value as written in the file; none for one that is not of the grammar.
std::optional<QString> unescapedValue(const QString& raw) {
  QString text;
  bool quoted = false;
  qsizetype lastKept = -1;  // the end of the value before unquoted trailing blanks
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw[i];
    if (c == u'"') {
      quoted = !quoted;
      lastKept = text.size();
      continue;
    }
    if (!quoted && (c == u';' || c == u',')) return c == u';' ? std::optional(text.left(lastKept + 1)) : std::nullopt;
    if (c == u'\\') {
      if (++i >= raw.size()) return std::nullopt;
      const QChar e = raw[i];
      static const QString from = QStringLiteral("abfnrtv'\"?\\");
      static const QString to = QStringLiteral("\a\b\f\n\r\t\v'\"?\\");
      if (const qsizetype at = from.indexOf(e); at >= 0) {
        text += to[at];
      } else if (e == u'x') {
        qsizetype end = i + 1;
        while (end < raw.size() && end < i + 5 && QStringLiteral("0123456789abcdefABCDEF").contains(raw[end])) ++end;
        bool ok = false;
        const uint code = raw.mid(i + 1, end - i - 1).toUInt(&ok, 16);
        if (!ok) return std::nullopt;
        text += QChar(char16_t(code));
        i = end - 1;
      } else {
        return std::nullopt;
      }
      lastKept = text.size() - 1;
      continue;
    }
    if (!quoted && c.isSpace() && text.isEmpty()) continue;
    text += c;
    if (quoted || !c.isSpace()) lastKept = text.size() - 1;
  }
  if (quoted) return std::nullopt;
  return text.left(lastKept + 1);
}

// What a value's text stands for; none for a kind of value this store does not read.
std::optional<QVariant> valueOf(const QString& text) {
  if (!text.startsWith(u'@')) return QVariant(text);
  if (text.startsWith(QLatin1String("@@"))) return QVariant(text.mid(1));
  if (text.startsWith(QLatin1String("@ByteArray(")) && text.endsWith(u')')) {
    return QVariant(text.mid(11, text.size() - 12).toLatin1());
  }
  return std::nullopt;
}

QList<PreferenceLine> parsePreferenceLines(const QByteArray& bytes, QList<int>* unreadable = nullptr) {
  QList<PreferenceLine> lines;
  if (bytes.isEmpty()) return lines;
  QList<QByteArray> pieces = bytes.split('\n');
  if (bytes.endsWith('\n')) pieces.removeLast();
  for (qsizetype n = 0; n < pieces.size(); ++n) {
    PreferenceLine line;
    line.bytes = pieces[n];
    const std::optional<QString> text = strictUtf8(line.bytes);
    const QString trimmed = text ? text->trimmed() : QString();
    const bool ignorable = text && (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'));
    if (text && trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
      line.section = trimmed.mid(1, trimmed.size() - 2).trimmed();
    } else if (text && !ignorable) {
      const qsizetype equals = trimmed.indexOf(u'=');
      const QString key = equals > 0 ? trimmed.left(equals).trimmed() : QString();
      const std::optional<QString> value = equals > 0 ? unescapedValue(trimmed.mid(equals + 1)) : std::nullopt;
      const std::optional<QVariant> variant = value ? valueOf(*value) : std::nullopt;
      if (!key.isEmpty() && variant) {
        line.key = key;
        line.value = *variant;
      }
    }
    if (unreadable && !ignorable && !line.section && !line.key) unreadable->append(int(n + 1));
    lines.append(std::move(line));
  }
  return lines;
}

// The section a header names, as QSettings has it: "General" is the top level, "".
QString sectionNamed(const QString& header) {
  return header.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ? QString() : header;
}

QString settingsKey(const QString& section, const QString& key) {
  return section.isEmpty() ? key : section + u'/' + key;
}

QString escapedValue(const QVariant& value) {
  if (value.typeId() == QMetaType::QByteArray) {
    return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + u')';
  }
  QString text = value.toString();
  if (text.startsWith(u'@')) text.prepend(u'@');
  QString escaped;
  const bool needsQuotes = text != text.trimmed() || text.contains(u';') || text.contains(u',') || text.contains(u'"');
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\': escaped += QLatin1String("\\\\"); break;
      case '"': escaped += QLatin1String("\\\""); break;
      case '\n': escaped += QLatin1String("\\n"); break;
      case '\r': escaped += QLatin1String("\\r"); break;
      case '\t': escaped += QLatin1String("\\t"); break;
      default:
        if (c.unicode() < 0x20) {
          escaped += QStringLiteral("\\x%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
          escaped += c;
        }
    }
  }
  return needsQuotes ? u'"' + escaped + u'"' : escaped;
}

bool readPreferences(QIODevice& device, QSettings::SettingsMap& map) {
  QList<int> unreadable;
  QString section;
  for (const PreferenceLine& line : parsePreferenceLines(device.readAll(), &unreadable)) {
    if (line.section) section = sectionNamed(*line.section);
    if (line.key) map.insert(settingsKey(section, *line.key), line.value);
  }
  const QMutexLocker lock(&refusalsMutex);
  unreadableLineNumbers = unreadable;
  // A file QSettings could not make sense of still counts as read: its lines are kept, not lost.
  return true;
}

QString sectionOf(const QString& settingsKeyText) {
  const qsizetype slash = settingsKeyText.lastIndexOf(u'/');
  return slash < 0 ? QString() : settingsKeyText.left(slash);
}

QByteArray settingLine(const QString& key, const QVariant& value) {
  const qsizetype slash = key.lastIndexOf(u'/');
  return (key.mid(slash + 1) + u'=' + escapedValue(value)).toUtf8();
}

// The file's lines with every setting of `map` in place: a changed one in its line, a removed one's
// line dropped, a new one after the last setting of its section; anything else exactly as it was.
QByteArray composePreferences(const QByteArray& old, const QSettings::SettingsMap& map) {
  QSet<QString> written;
  QList<QByteArray> out;
  // Where each section's new settings go: after its last setting, or its header.
  QMap<QString, qsizetype> insertAt;
  QString section;
  for (const PreferenceLine& line : parsePreferenceLines(old)) {
    if (line.section) {
      section = sectionNamed(*line.section);
      out.append(line.bytes);
      insertAt.insert(section, out.size());
      continue;
    }
    if (!line.key) {
      out.append(line.bytes);
      continue;
    }
    const QString key = settingsKey(section, *line.key);
    const auto found = map.constFind(key);
    if (found == map.cend() || written.contains(key)) continue;  // removed, or a repeat of the key
    // A value set since the read is of its own kind (a bool); the file's line says the same in text.
    const bool bytes = found->typeId() == QMetaType::QByteArray;
    const bool same =
        bytes == (line.value.typeId() == QMetaType::QByteArray) &&
        (bytes ? found->toByteArray() == line.value.toByteArray() : found->toString() == line.value.toString());
    out.append(same ? line.bytes : settingLine(key, *found));
    written.insert(key);
    insertAt.insert(section, out.size());
  }
  QMap<QString, QList<QByteArray>> added;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    if (!written.contains(it.key())) added[sectionOf(it.key())].append(settingLine(it.key(), it.value()));
  }
  // From the last place to the first, so that the places before stay where they are.
  QList<std::pair<qsizetype, QList<QByteArray>>> insertions;
  QList<QByteArray> newSections;
  for (auto it = added.cbegin(); it != added.cend(); ++it) {
    if (insertAt.contains(it.key())) {
      insertions.append({insertAt.value(it.key()), it.value()});
    } else if (it.key().isEmpty()) {
      // Top-level settings with no place of their own yet open the file, as QSettings writes them.
      insertions.append({0, QList<QByteArray>{QByteArrayLiteral("[General]")} + it.value()});
    } else {
      newSections.append('[' + it.key().toUtf8() + ']');
      newSections += it.value();
    }
  }
  std::sort(insertions.begin(), insertions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [at, lines] : insertions) {
    for (qsizetype i = 0; i < lines.size(); ++i) out.insert(at + i, lines[i]);
  }
  out += newSections;
  QByteArray text = out.join('\n');
  if (!text.isEmpty()) text += '\n';
  return text;
}

bool writePreferences(QIODevice& device, const QSettings::SettingsMap& map) {
  const auto* file = qobject_cast<QFileDevice*>(&device);
  if (!file) return false;
  QFile current(file->fileName());
  QByteArray old;
  if (current.exists()) {
    if (!current.open(QIODevice::ReadOnly)) return false;
    old = current.readAll();
    if (current.error() != QFileDevice::NoError) return false;
    // The file before this write stays beside it.
    if (!FileWriting::replaceFile(file->fileName() + QStringLiteral(".bak"), old,
                                  {FileWriting::Permissions::ownerOnly, false})) {
      return false;
    }
  }
  const QByteArray text = composePreferences(old, map);
  return device.write(text) == text.size();
}

}  // namespace

void StoredPreference::install() {
  const QSettings::Format format = QSettings::registerFormat(QStringLiteral("conf"), readPreferences, writePreferences);
  QSettings::setDefaultFormat(format);
}

void StoredPreference::write(const QString& key, const QVariant& value) {
  QSettings settings;
  const QVariant stored = settings.value(key);
  if (stored.isValid() && stored.toString() == value.toString()) return;
  settings.setValue(key, value);
}

void StoredPreference::refuse(const QString& key, const QVariant& value, const QString& why) {
  const QMutexLocker lock(&refusalsMutex);
  const QString phrase = QStringLiteral("%1=%2 %3").arg(key, value.toString(), why);
  if (refusedValues.contains(phrase)) return;
  refusedValues.append(phrase);
  refusedBriefs.append(QStringLiteral("%1 %2").arg(key, why));
}

QString StoredPreference::takeRefusals(QString* headline) {
  QStringList phrases;
  QStringList briefs;
  {
    const QMutexLocker lock(&refusalsMutex);
    if (!unreadableLineNumbers.isEmpty()) {
      QStringList numbers;
      for (int n : unreadableLineNumbers.mid(0, 5)) numbers.append(QString::number(n));
      if (unreadableLineNumbers.size() > 5)
        numbers.append(QStringLiteral("%1 more").arg(unreadableLineNumbers.size() - 5));
      phrases.append(unreadableLineNumbers.size() == 1
                         ? QStringLiteral("line %1 is not a setting").arg(numbers.first())
                         : QStringLiteral("lines %1 are not settings").arg(numbers.join(QStringLiteral(", "))));
      unreadableLineNumbers.clear();
      briefs.append(phrases.last());
    }
    phrases += std::exchange(refusedValues, {});
    briefs += std::exchange(refusedBriefs, {});
  }
  if (phrases.isEmpty()) return {};
  if (headline) {
    *headline = QStringLiteral("Preferences file: ") + briefs.value(0, phrases.first());
    if (phrases.size() > 1) *headline += QStringLiteral(", and %1 more").arg(phrases.size() - 1);
  }
  QString file = QSettings().fileName();
  if (const QString home = QDir::homePath(); file.startsWith(home + u'/')) file = u'~' + file.mid(home.size());
  return QStringLiteral("Preferences file %1: %2. Its lines stay as they are.")
      .arg(file, phrases.join(QStringLiteral("; ")));
}
