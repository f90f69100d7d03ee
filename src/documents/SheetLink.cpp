#include "documents/SheetLink.h"

#include "platform/net/ServiceEndpoint.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {
bool isPlainId(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
  return pattern.match(text).hasMatch();
}

bool isNumber(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,18}$"));
  return pattern.match(text).hasMatch();
}
}  // namespace

std::optional<SheetReference> googleSheetReference(const QUrl& url) {
  if (url.host().toLower() != QLatin1String(kSpreadsheetHost)) return std::nullopt;
  const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  std::optional<QString> id;
  for (qsizetype i = 0; i + 2 < parts.size(); ++i) {
    if (parts[i] == QLatin1String("spreadsheets") && parts[i + 1] == QLatin1String("d") && !parts[i + 2].isEmpty()) {
      id = parts[i + 2];
      break;
    }
  }
  if (!id || !isPlainId(*id)) return std::nullopt;

  QString gid = QUrlQuery(url).queryItemValue(QStringLiteral("gid"));
  if (gid.isEmpty()) {
    const QString fragment = url.fragment();
    const qsizetype at = fragment.indexOf(QLatin1String("gid="));
    if (at >= 0) gid = fragment.mid(at + 4).section(QLatin1Char('&'), 0, 0);
  }
  if (gid.isEmpty()) gid = QStringLiteral("0");
  if (!isNumber(gid)) return std::nullopt;
  return SheetReference{*id, gid};
}

std::optional<QUrl> sheetCSVExportURL(const SheetReference& reference) {
  // The id is plain (letters, digits, "-" and "_"), so it is one path segment as it stands.
  std::optional<QUrl> url = ServiceEndpoint::url(
      Service::spreadsheets, QStringLiteral("/spreadsheets/d/%1/export").arg(reference.spreadsheetId));
  if (!url) return std::nullopt;
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("format"), QStringLiteral("csv"));
  query.addQueryItem(QStringLiteral("gid"), reference.gid);
  url->setQuery(query);
  return url;
}
