/*
 * Builds the HTML page of one assistant message and turns the height measured in it into a view
 * height. build() wraps the rendered Markdown in the reader page and swaps each style end tag for
 * insert(), while heightFor() and shouldResize() are pure arithmetic on the measured result.
 */
#include "assistant/AgentMessagePage.h"

#include "documents/ReaderPage.h"
#include "documents/text/MarkdownDriver.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace {
// Fonts and images of a message come from nowhere but the application; a quoted document
// cannot make the message fetch anything.
constexpr const char* kMessagePolicy = "img-src 'self' data:; font-src 'self' data:";
}  // namespace

namespace AgentMessagePage {

QString insert(bool dark) {
  // Static, so the resources are read on the first call only; later calls just pick a theme.
  static const QString darkStyle = ReaderPage::inlinedResource(QStringLiteral(":/web/agent-message.css"));
  static const QString lightStyle =
      darkStyle + ReaderPage::inlinedResource(QStringLiteral(":/web/agent-message-light.css"));
  static const QString script = ReaderPage::inlinedResource(QStringLiteral(":/web/agent-message.js"));
  // Starts with the end tag because build() replaces that tag, and the style element must still be
  // closed.
  static const QString tail = QStringLiteral("</style><script>") + script +
                              QStringLiteral("</script><meta http-equiv=\"Content-Security-Policy\" content=\"") +
                              QString::fromLatin1(kMessagePolicy) + QStringLiteral("\">");
  return (dark ? darkStyle : lightStyle) + tail;
}

QString build(const QString& markdown, bool dark) {
  const QString body = QStringLiteral("<main class=\"agent-message\">\n  ") + MarkdownDriver::renderBody(markdown) +
                       QStringLiteral("\n</main>");
  QString page = readerHTMLPage(body);
  page.replace(QStringLiteral("</style>"), insert(dark));
  return page;
}

int heightFor(const QVariant& measured) {
  const int type = measured.typeId();
  const bool numeric = type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
                       type == QMetaType::ULongLong || type == QMetaType::Double || type == QMetaType::Float;
  // NAN sends every non-numeric answer, even the string "120", to fallbackHeight.
  const double value = numeric ? measured.toDouble() : NAN;
  if (!std::isfinite(value)) return fallbackHeight;
  // Capped before the cast, since a double outside int's range has no defined conversion. 100.2
  // becomes 102.2, then 103.
  const double height = std::min(value + 2, double(maximumHeight));
  return std::max(int(std::ceil(height)), minimumHeight);
}

bool shouldResize(int current, int target) { return std::abs(current - target) > 1; }

}  // namespace AgentMessagePage
