/*
 * Checks one page visit, writes it as a single JSON line and appends that line to the log,
 * creating the folder first when it is missing.
 */
#include "progress/ReadingActivityLog.h"

#include "base/OrderedJsonWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

QString readingActivityLogURL() { return QDir::home().filePath(QStringLiteral(".local/share/activity/events.jsonl")); }

Result<void> appendReadingActivity(const QString& documentId, const QString& bookTitle, int page, double seconds,
                                   const QString& to, const QDateTime& at) {
  // Nothing to record counts as success, not failure. The negated comparison also turns away NaN.
  if (documentId.isEmpty() || page <= 0 || !(seconds > 0)) return {};
  // std::round takes halves away from zero.
  const double rounded = std::round(seconds * 10.0) / 10.0;
  // The time is in UTC and the seconds are held to a tenth, so 12.34 is logged as 12.3.
  const OrderedJsonValue line = OrderedJsonValue::object({
      {QStringLiteral("at"), at.toUTC().toString(Qt::ISODateWithMs)},
      {QStringLiteral("app"), "tarnwick"},
      {QStringLiteral("kind"), "page-read"},
      {QStringLiteral("documentId"), documentId},
      {QStringLiteral("bookTitle"), bookTitle.isEmpty() ? QStringLiteral("Untitled") : bookTitle},
      {QStringLiteral("page"), page},
      {QStringLiteral("seconds"), rounded},
  });
  QByteArray bytes = OrderedJsonWriter::write(
      line, {OrderedJsonWriter::Format::compact, OrderedJsonWriter::KeyOrder::sorted, /*escapeSlashes=*/true});
  // The line feed joins the same buffer, so the record and its end go out in one write call.
  bytes.append('\n');

  const QString folder = QFileInfo(to).absolutePath();
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) return fail(QStringLiteral("Could not create %1").arg(folder));
  QFile file(to);
  // Append mode puts the line after what the file holds; WriteOnly alone would empty it.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    return fail(QStringLiteral("Could not open %1: %2").arg(to, file.errorString()));
  }
  // A short write is reported as a failure too, not only an outright error.
  if (file.write(bytes) != bytes.size()) {
    return fail(QStringLiteral("Could not write %1: %2").arg(to, file.errorString()));
  }
  return {};
}
