#include "documents/AppURL.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <charconv>

// URLs are taken apart by hand: a general URL parser lower-cases the host, and
// "tarnwick://Users/me/a.pdf" names the folder "/Users" exactly as written.

namespace {
bool isSchemeStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isSchemeChar(QChar c) {
  return isSchemeStart(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

QString percentDecoded(QStringView text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

struct QueryItem {
  QString name;
  std::optional<QString> value;  // none for an item without "="
};

struct AppURLParts {
  std::optional<QString> host;  // none without an authority, or with an empty one
  QString path;                 // percent-decoded
  QList<QueryItem> query;
};

// A decimal integer: an optional sign, then digits only, within the 64-bit range.
std::optional<qint64> decimalInteger(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  if (text.isEmpty() || bytes.size() != text.size()) return std::nullopt;
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  bool negative = false;
  if (*begin == '+' || *begin == '-') {
    negative = *begin == '-';
    ++begin;
  }
  if (begin == end) return std::nullopt;
  for (const char* c = begin; c != end; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
  }
  // Read the digits with their sign so that the most negative value still fits.
  QByteArray digits = QByteArray(negative ? "-" : "") + QByteArray(begin, qsizetype(end - begin));
  qint64 value = 0;
  const auto [rest, error] = std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
  if (error != std::errc() || rest != digits.constData() + digits.size()) return std::nullopt;
  return value;
}

std::optional<AppURLParts> splitAppURL(const QString& text) {
  const auto scheme = urlScheme(text);
  if (!scheme || *scheme != u"tarnwick") return std::nullopt;
  QStringView rest = QStringView(text).mid(scheme->size() + 1);
  if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) rest = rest.left(hash);

  QStringView query;
  bool hasQuery = false;
  if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
    query = rest.mid(mark + 1);
    hasQuery = true;
    rest = rest.left(mark);
  }

  AppURLParts parts;
  if (rest.startsWith(u"//")) {
    rest = rest.mid(2);
    const qsizetype slash = rest.indexOf(u'/');
    QStringView authority = slash >= 0 ? rest.left(slash) : rest;
    rest = slash >= 0 ? rest.mid(slash) : QStringView();
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.mid(at + 1);
    if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0) {
      const QStringView port = authority.mid(colon + 1);
      if (std::all_of(port.begin(), port.end(), [](QChar c) { return c.isDigit(); })) {
        authority = authority.left(colon);
      }
    }
    if (!authority.isEmpty()) parts.host = percentDecoded(authority);
  }
  parts.path = percentDecoded(rest);

  if (hasQuery && !query.isEmpty()) {
    for (const QStringView item : query.split(u'&')) {
      QueryItem parsed;
      if (const qsizetype equals = item.indexOf(u'='); equals >= 0) {
        parsed.name = percentDecoded(item.left(equals));
        parsed.value = percentDecoded(item.mid(equals + 1));
      } else {
        parsed.name = percentDecoded(item);
      }
      parts.query.append(parsed);
    }
  }
  return parts;
}

// A leading "~" (alone or before "/") replaced by the user's home folder.
QString expandTilde(const QString& path) {
  if (path == u"~") return QDir::homePath();
  if (path.startsWith(u"~/")) return QDir::homePath() + path.mid(1);
  return path;
}

const QueryItem* firstItemNamed(const QList<QueryItem>& items, QLatin1String name) {
  for (const QueryItem& item : items) {
    if (item.name.toLower() == name) return &item;
  }
  return nullptr;
}
}  // namespace

std::optional<QString> urlScheme(const QString& text) {
  if (text.isEmpty() || !isSchemeStart(text.front())) return std::nullopt;
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (text[i] == u':') return text.left(i).toLower();
    if (!isSchemeChar(text[i])) return std::nullopt;
  }
  return std::nullopt;
}

bool isAppURL(const QString& text) { return urlScheme(text) == QStringLiteral("tarnwick"); }

std::optional<AppURLTarget> parseAppURL(const QString& text) {
  const auto parts = splitAppURL(text);
  if (!parts) return std::nullopt;

  std::optional<qint64> page;
  if (const QueryItem* item = firstItemNamed(parts->query, QLatin1String("page")); item && item->value) {
    if (const auto number = decimalInteger(*item->value); number && *number >= 1) page = number;
  }

  const bool hostIsOpen = parts->host && parts->host->toLower() == u"open";
  // The explicit form: "open" (or any host with an empty path) names the file in a "path" item.
  if (parts->host && (hostIsOpen || parts->path.isEmpty())) {
    if (const QueryItem* item = firstItemNamed(parts->query, QLatin1String("path"));
        item && item->value && !item->value->isEmpty()) {
      return AppURLTarget{expandTilde(*item->value), page};
    }
  }

  // The path form: any host other than "open" is the first folder of an absolute path.
  QString path = parts->path;
  if (parts->host && !hostIsOpen) path = QLatin1Char('/') + *parts->host + path;
  path = expandTilde(path);
  if (path.isEmpty() || path == u"/") return std::nullopt;
  return AppURLTarget{path, page};
}
