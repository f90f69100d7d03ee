#include "documents/ReaderPage.h"

#include "documents/CodeHighlighter.h"
#include "platform/BundledResources.h"

#include <QFile>
#include <QRegularExpression>

#include <cctype>

namespace {

QString resourceText(const QString& path) {
  ensureBundledResources();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Inlined text must not close its element early, nor add a "</style>" of its own. In both
// CSS and script strings "<\/" reads the same as "</".
QString safeToInline(QString text) {
  static const QRegularExpression closing(QStringLiteral("</(?=(?:style|script)\\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
  return text.replace(closing, QStringLiteral("<\\/"));
}

// The math stylesheet refers to its fonts relatively, which means nothing once inlined. Each
// font face gets its WOFF2 file as a data address instead, so math renders whatever the page's
// base address is (a document folder, a web address or none). A face whose font is missing
// loses its source and falls back to the page's fonts.
QString withEmbeddedFonts(const QString& css) {
  static const QRegularExpression source(QStringLiteral("src:([^;}]*)"));
  static const QRegularExpression woff2(QStringLiteral("url\\(['\"]?fonts/([A-Za-z0-9_.-]+\\.woff2)['\"]?\\)"));
  QString out;
  qsizetype last = 0;
  auto it = source.globalMatch(css);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += css.mid(last, match.capturedStart() - last);
    last = match.capturedEnd();
    const QRegularExpressionMatch font = woff2.match(match.captured(1));
    QFile file(QStringLiteral(":/web/katex/fonts/") + (font.hasMatch() ? font.captured(1) : QString()));
    if (font.hasMatch() && file.open(QIODevice::ReadOnly)) {
      out += QStringLiteral("src:url(data:font/woff2;base64,") + QString::fromLatin1(file.readAll().toBase64()) +
             QStringLiteral(") format('woff2')");
    } else {
      out += QStringLiteral("src:local('KaTeX-missing')");
    }
  }
  out += css.mid(last);
  return out;
}

// Scripts may run only inline (never from another address) and may not load anything;
// plugins, frames, forms and <base> are off.
constexpr const char* kPagePolicy =
    "script-src 'unsafe-inline'; object-src 'none'; frame-src 'none'; child-src 'none'; connect-src 'none'; "
    "base-uri 'none'; form-action 'none'";
// Policies only ever add up, so this one, placed after the page's own scripts, stops every
// script that comes later: the body's elements, event attributes and "javascript:" links.
constexpr const char* kBodyPolicy = "script-src 'none'";

// Everything a page may load, from its own address or inline data only; scripts stay as the
// page policy above says.
constexpr const char* kLocalResourcesPolicy =
    "default-src 'self' data: blob:; script-src 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' data: blob:; font-src 'self' data:; connect-src 'none'; "
    "object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; manifest-src 'none'; "
    "prefetch-src 'none'";

QString policyMeta(const char* policy) {
  return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") + QString::fromLatin1(policy) +
         QStringLiteral("\">");
}

}  // namespace

namespace ReaderPage {

QString inlinedResource(const QString& path) { return safeToInline(resourceText(path)); }

QString inlineSafe(QString text) { return safeToInline(std::move(text)); }

QByteArray withLocalResourcesOnly(const QByteArray& html) {
  const QByteArray meta = policyMeta(kLocalResourcesPolicy).toUtf8();
  // Right after the head's start tag, so it holds before anything the head loads; a page
  // without a head gets it first, where the parser puts it into the head it makes.
  const QByteArray lower = html.left(4096).toLower();
  qsizetype start = lower.indexOf("<head");
  while (start >= 0 && start + 5 < lower.size() && lower[start + 5] != '>' && !std::isspace(uchar(lower[start + 5]))) {
    start = lower.indexOf("<head", start + 5);  // <header> is no head
  }
  const qsizetype end = start < 0 ? -1 : html.indexOf('>', start);
  if (end < 0) return meta + html;
  return html.left(end + 1) + meta + html.mid(end + 1);
}

const QString& mathStylesheet() {
  static const QString css = safeToInline(withEmbeddedFonts(resourceText(QStringLiteral(":/web/katex/katex.min.css"))));
  return css;
}

const QString& mathScript() {
  static const QString script = safeToInline(resourceText(QStringLiteral(":/web/katex/katex.min.js")));
  return script;
}

const QString& readerScript() {
  static const QString script = safeToInline(resourceText(QStringLiteral(":/web/reader.js")));
  return script;
}

const QString& readerStylesheet() {
  static const QString css =
      safeToInline(resourceText(QStringLiteral(":/web/reader.css")) + CodeHighlighter::styleRules());
  return css;
}

}  // namespace ReaderPage

QString readerHTMLPage(const QString& body) { return ReaderPage::pageStart() + body + ReaderPage::pageEnd(); }

const QString& ReaderPage::pageStart() {
  static const QString head =
      QStringLiteral(
          "<!DOCTYPE html>\n<html>\n  <head>\n    <meta charset=\"utf-8\">\n"
          "    <meta name=\"viewport\" "
          "content=\"width=device-width, initial-scale=1\">\n    ") +
      policyMeta(kPagePolicy) + QStringLiteral("\n    <style>") + ReaderPage::mathStylesheet() +
      QStringLiteral("</style>\n    <script>") + ReaderPage::mathScript() + QStringLiteral("</script>\n    <script>") +
      ReaderPage::readerScript() + QStringLiteral("</script>\n    <style>") + ReaderPage::readerStylesheet() +
      QStringLiteral("</style>\n    ") + policyMeta(kBodyPolicy) + QStringLiteral("\n  </head>\n");
  return head;
}

const QString& ReaderPage::pageEnd() {
  static const QString end = QStringLiteral("\n  </body>\n</html>");
  return end;
}
