/*
 * Stores a document's page texts as one JSON file and gives them back only while the document
 * still matches the stamp taken when they were written. PageTextStamp::ofFile takes the size and
 * modification time from disk and the page count from the caller. write turns the stamp and pages
 * into bytes and hands them to the folder. read tries the quick parser first, falls back to
 * QJsonDocument when that gives up, then checks the numbers before handing out pages. Writer and
 * quick parser share one JSON shape, so a change to one needs the other checked.
 */
#include "documents/text/PageTextCache.h"

#include "base/JsonFields.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace {
// Modification times are kept to the millisecond; anything closer counts as the same time.
constexpr double mtimeTolerance = 0.0005;

// The fields of a cache file that matter; pages is none when absent or not all strings.
struct CacheContents {
  // Numeric members by key, whether or not the cache uses them; a key that occurs twice keeps its
  // last value.
  QHash<QString, double> numbers;
  std::optional<QStringList> pages;
};

// A reader for the cache's own shape: a book's file is megabytes of page text, and a general
// JSON parse of it would make a cache hit several times slower. Anything it does not expect
// sends the file to QJsonDocument instead, so it never has to handle every form of JSON.
class CacheFileReader {
 public:
  // Only pointers into the bytes are kept, so the array must outlive the reader and stay
  // unchanged.
  explicit CacheFileReader(const QByteArray& bytes) : p_(bytes.constData()), end_(p_ + bytes.size()) {}

  // Accepts one object whose values are numbers, apart from "pages", which must be an array of
  // strings; members may come in any order. A failed step can leave p_ part-way through a token,
  // so each failure ends the whole read instead of trying another form.
  std::optional<CacheContents> read() {
    CacheContents contents;
    skipSpace();
    if (!take('{')) return std::nullopt;
    skipSpace();
    if (!take('}')) {
      // A comma commits the loop to another member, so {"a":1,} fails when string() meets the
      // closing brace.
      do {
        skipSpace();
        const auto key = string();
        skipSpace();
        if (!key || !take(':')) return std::nullopt;
        skipSpace();
        if (*key == QLatin1String("pages")) {
          contents.pages = strings();
          if (!contents.pages) return std::nullopt;
        } else if (p_ < end_ && (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))) {
          const auto value = number();
          if (!value) return std::nullopt;
          contents.numbers.insert(*key, *value);
        } else {
          return std::nullopt;
        }
        skipSpace();
      } while (take(','));
      if (!take('}')) return std::nullopt;
    }
    skipSpace();
    // Bytes left after the object mean the file is not the expected shape, even if the object
    // itself read well.
    if (p_ != end_) return std::nullopt;
    return contents;
  }

 private:
  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  std::optional<double> number() {
    double value = 0;
    const auto [next, error] = std::from_chars(p_, end_, value);
    // A number too large or too small for a double reports an error here and leaves the file to
    // Qt.
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    p_ = next;
    return value;
  }

  std::optional<QStringList> strings() {
    if (!take('[')) return std::nullopt;
    QStringList list;
    skipSpace();
    // The empty array is settled first because the loop below demands at least one string.
    if (take(']')) return list;
    do {
      skipSpace();
      auto text = string();
      if (!text) return std::nullopt;
      list.append(std::move(*text));
      skipSpace();
    } while (take(','));
    if (!take(']')) return std::nullopt;
    return list;
  }

  std::optional<int> hex4() {
    if (end_ - p_ < 4) return std::nullopt;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      value <<= 4;
      if (c >= '0' && c <= '9') value |= c - '0';
      else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
      else return std::nullopt;
    }
    return value;
  }

  // The UTF-8 bytes are gathered first and decoded once: most of a page needs no unescaping.
  std::optional<QString> string() {
    if (!take('"')) return std::nullopt;
    QByteArray utf8;
    // run marks the start of bytes not yet copied. Plain stretches are appended in one piece when
    // an escape or the closing quote ends them.
    const char* run = p_;
    while (p_ < end_) {
      const char c = *p_;
      if (c == '"') {
        utf8.append(run, p_ - run);
        ++p_;
        return QString::fromUtf8(utf8);
      }
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
      // taken for control characters, which JSON forbids unescaped.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        ++p_;
        continue;
      }
      utf8.append(run, p_ - run);
      ++p_;
      if (p_ == end_) return std::nullopt;
      const char escaped = *p_++;
      switch (escaped) {
        case '"': utf8.append('"'); break;
        case '\\': utf8.append('\\'); break;
        case '/': utf8.append('/'); break;
        case 'b': utf8.append('\b'); break;
        case 'f': utf8.append('\f'); break;
        case 'n': utf8.append('\n'); break;
        case 'r': utf8.append('\r'); break;
        case 't': utf8.append('\t'); break;
        case 'u': {
          const auto unit = hex4();
          if (!unit) return std::nullopt;
          char32_t codePoint = char32_t(*unit);
          if (QChar::isHighSurrogate(codePoint) && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            p_ += 2;
            const auto low = hex4();
            if (!low || !QChar::isLowSurrogate(char32_t(*low))) return std::nullopt;
            codePoint = QChar::surrogateToUcs4(char16_t(codePoint), char16_t(*low));
          }
          // A lone half of a pair cannot be written as UTF-8; QJsonDocument shall judge it.
          if (QChar::isSurrogate(codePoint)) return std::nullopt;
          utf8.append(QString::fromUcs4(&codePoint, 1).toUtf8());
          break;
        }
        default: return std::nullopt;
      }
      // The next plain stretch starts after the escape; without this its raw characters would be
      // copied as well.
      run = p_;
    }
    return std::nullopt;
  }

  const char* p_;
  const char* end_;
};

// Bytes that do not parse give an empty object, hence no numbers, and the version check in
// PageTextCache::read turns that into a miss.
CacheContents readWithQt(const QByteArray& bytes) {
  CacheContents contents;
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  const QJsonObject json = document.object();
  for (auto it = json.begin(); it != json.end(); ++it) {
    if (it.value().isDouble()) contents.numbers.insert(it.key(), it.value().toDouble());
  }
  const QJsonValue pages = json.value(QStringLiteral("pages"));
  if (!pages.isArray()) return contents;
  QStringList texts;
  for (const QJsonValue& page : pages.toArray()) {
    // One entry that is not a string leaves pages absent as a whole, since a shortened list would
    // shift the later page numbers.
    if (!page.isString()) return contents;
    texts.append(page.toString());
  }
  contents.pages = std::move(texts);
  return contents;
}

// The writer of the same shape, for the same reason: through QJsonArray and QJsonDocument a
// book's pages are copied twice over, and writing took longer than reading them back.
void appendNumber(QByteArray& out, double value) {
  // The shortest form of a double takes at most 24 characters, so the buffer has room to spare.
  char digits[32];
  // The shortest form that reads back as the same double.
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, error == std::errc() ? end - digits : 0);
}

void appendEscaped(QByteArray& out, char16_t unit) {
  static constexpr char hex[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', hex[unit >> 12], hex[(unit >> 8) & 0xF], hex[(unit >> 4) & 0xF], hex[unit & 0xF]};
  out.append(escape, sizeof escape);
}

void appendString(QByteArray& out, QStringView text) {
  out.append('"');
  const char16_t* p = text.utf16();
  const char16_t* const end = p + text.size();
  while (p < end) {
    const char16_t unit = *p++;
    if (unit < 0x80) {
      switch (unit) {
        case u'"': out.append("\\\"", 2); break;
        case u'\\': out.append("\\\\", 2); break;
        case u'\b': out.append("\\b", 2); break;
        case u'\f': out.append("\\f", 2); break;
        case u'\n': out.append("\\n", 2); break;
        case u'\r': out.append("\\r", 2); break;
        case u'\t': out.append("\\t", 2); break;
        default:
          if (unit < 0x20) {
            appendEscaped(out, unit);
          } else {
            out.append(char(unit));
          }
      }
      continue;
    }
    char32_t codePoint = unit;
    if (QChar::isSurrogate(unit)) {
      if (!QChar::isHighSurrogate(unit) || p == end || !QChar::isLowSurrogate(*p)) {
        // Half a pair has no UTF-8 form; escaped, it reads back as it was written.
        appendEscaped(out, unit);
        continue;
      }
      codePoint = QChar::surrogateToUcs4(unit, *p++);
    }
    // The lead byte carries the top bits and each later byte six more: U+00E9 becomes C3 A9,
    // U+20AC becomes E2 82 AC. ASCII was dealt with above, so two bytes are the least needed here.
    char utf8[4];
    int length = 0;
    if (codePoint < 0x800) {
      utf8[length++] = char(0xC0 | (codePoint >> 6));
    } else if (codePoint < 0x10000) {
      utf8[length++] = char(0xE0 | (codePoint >> 12));
      utf8[length++] = char(0x80 | ((codePoint >> 6) & 0x3F));
    } else {
      utf8[length++] = char(0xF0 | (codePoint >> 18));
      utf8[length++] = char(0x80 | ((codePoint >> 12) & 0x3F));
      utf8[length++] = char(0x80 | ((codePoint >> 6) & 0x3F));
    }
    utf8[length++] = char(0x80 | (codePoint & 0x3F));
    out.append(utf8, length);
  }
  out.append('"');
}

// The keys must stay the same as those looked up in PageTextCache::read. The caller ensures that
// pages.size() equals stamp.pageCount.
QByteArray cacheFileBytes(const PageTextStamp& stamp, const QStringList& pages, int version) {
  qsizetype characters = 0;
  for (const QString& page : pages) characters += page.size();
  QByteArray out;
  // Most page text is ASCII; the rest grows the array as it comes.
  out.reserve(characters + 4 * pages.size() + 128);
  out.append("{\"fileMTime\":");
  appendNumber(out, stamp.fileMTime);
  out.append(",\"fileSize\":");
  // read converts the expected size to double too, so both sides round alike even beyond 2^53.
  appendNumber(out, double(stamp.fileSize));
  out.append(",\"pageCount\":");
  out.append(QByteArray::number(stamp.pageCount));
  out.append(",\"pages\":[");
  for (qsizetype i = 0; i < pages.size(); ++i) {
    if (i > 0) out.append(',');
    appendString(out, pages[i]);
  }
  out.append("],\"version\":");
  out.append(QByteArray::number(version));
  out.append('}');
  return out;
}

// A missing key counts as unequal. Exact comparison works because whole numbers are compared and
// appendNumber's form reads back unchanged.
bool equalNumber(const CacheContents& contents, const QString& key, double expected) {
  const auto found = contents.numbers.constFind(key);
  return found != contents.numbers.constEnd() && *found == expected;
}
}  // namespace

// Gives nothing for an empty path, a missing file or a folder. The page count is taken as given,
// not checked against the file.
std::optional<PageTextStamp> PageTextStamp::ofFile(const QString& path, int pageCount) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isFile()) return std::nullopt;
  return PageTextStamp{pageCount, info.size(), JsonFields::secondsSinceReferenceDate(info.lastModified())};
}

PageTextCache::PageTextCache(const QString& folder) : folder_(folder, QStringLiteral("PageText")) {}

// A file that cannot be opened, does not parse or carries another stamp gives nothing, so the
// caller sees one kind of miss.
std::optional<QStringList> PageTextCache::read(const QString& documentId, const PageTextStamp& stamp) const {
  QFile file(filePath(documentId));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  auto quick = CacheFileReader(bytes).read();
  CacheContents contents = quick ? std::move(*quick) : readWithQt(bytes);

  if (!equalNumber(contents, QStringLiteral("version"), version) ||
      !equalNumber(contents, QStringLiteral("pageCount"), stamp.pageCount) ||
      !equalNumber(contents, QStringLiteral("fileSize"), double(stamp.fileSize))) {
    return std::nullopt;
  }
  const auto mtime = contents.numbers.constFind(QStringLiteral("fileMTime"));
  // Unlike the other numbers, the time may differ slightly: 100.0004 against 100 is a hit, 100.001
  // a miss.
  if (mtime == contents.numbers.constEnd() || std::abs(*mtime - stamp.fileMTime) > mtimeTolerance) {
    return std::nullopt;
  }
  // The stored pageCount is only a number beside the list, so the list's own length is checked as
  // well; callers can index one text per page.
  if (!contents.pages || contents.pages->size() != stamp.pageCount) return std::nullopt;
  return std::move(contents.pages);
}

Result<void> PageTextCache::write(const QString& documentId, const PageTextStamp& stamp,
                                  const QStringList& pages) const {
  // Refused before the folder is touched: read would reject such an entry anyway, and writing it
  // could replace a usable one.
  if (pages.size() != stamp.pageCount) {
    return fail(QStringLiteral("The page texts do not match the document's %1 pages.").arg(stamp.pageCount));
  }
  return folder_.write(documentId, cacheFileBytes(stamp, pages, version), QStringLiteral("the page-text cache"));
}
