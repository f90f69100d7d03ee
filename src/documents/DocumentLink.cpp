#include "documents/DocumentLink.h"

#include <QDir>
#include <QFileInfo>

namespace {
QUrl withoutFragment(QUrl url) {
  url.setFragment(QString());
  return url;
}

// The source as an address: a path becomes a file URL.
QUrl sourceURL(const QString& source) {
  if (source.isEmpty()) return {};
  const QUrl url(source);
  if (url.scheme().size() > 1) return url;  // a one-letter "scheme" would be a drive, not here
  return QUrl::fromLocalFile(QDir::cleanPath(source));
}
}  // namespace

DocumentLink DocumentLink::resolve(const QString& href, const QUrl& base, const QString& documentSource) {
  DocumentLink link;
  const QString trimmed = href.trimmed();
  if (trimmed.isEmpty()) return link;
  const QUrl relative(trimmed, QUrl::TolerantMode);
  link.written = QUrl::fromPercentEncoding(trimmed.section(QLatin1Char('#'), 0, 0).toUtf8());
  link.fragment = relative.fragment(QUrl::FullyDecoded);
  if (trimmed.startsWith(QLatin1Char('#'))) {
    link.kind = link.fragment.isEmpty() ? Kind::none : Kind::inDocument;
    return link;
  }
  const QUrl document = sourceURL(documentSource);
  link.url =
      relative.isRelative() ? (base.isValid() && !base.isEmpty() ? base : document).resolved(relative) : relative;
  const QString scheme = link.url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
    link.kind = withoutFragment(link.url) == withoutFragment(document) ? Kind::inDocument : Kind::external;
    return link;
  }
  if (scheme == QLatin1String("tarnwick")) {
    link.kind = Kind::appURL;
    return link;
  }
  if (scheme != QLatin1String("file") || link.url.toLocalFile().isEmpty()) {
    link.kind = Kind::unsupported;
    return link;
  }
  link.path = QDir::cleanPath(link.url.toLocalFile());
  const bool sameFile = document.isLocalFile() && QDir::cleanPath(document.toLocalFile()) == link.path;
  link.kind = sameFile ? Kind::inDocument : Kind::localFile;
  return link;
}

QString DocumentLink::target() const {
  switch (kind) {
    case Kind::none: return {};
    case Kind::inDocument: return QLatin1Char('#') + fragment;
    case Kind::localFile: return fragment.isEmpty() ? path : path + QLatin1Char('#') + fragment;
    case Kind::external:
    case Kind::appURL:
    case Kind::unsupported: return url.toString(QUrl::PrettyDecoded);
  }
  return {};
}

QString DocumentLink::missingSentence(const QString& documentSource) const {
  const QString name = QFileInfo(documentSource).fileName();
  const QString missing = written.isEmpty() ? QFileInfo(path).fileName() : written;
  return name.isEmpty() ? missing + QStringLiteral(" was not found")
                        : QStringLiteral("%1 was not found next to %2").arg(missing, name);
}
