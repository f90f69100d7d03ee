/*
 * Builds the text about the open document that accompanies a query. Pages are gathered first,
 * through a ContextPages that remembers which were read and which had no text, so that no page
 * appears twice; search hits then add passages from other pages. The metadata lines are written
 * after that, because they report what the gathering found, yet they are placed ahead of the page
 * sections. The finished text is cut to the budget from its end, so the order of the parts is also
 * their priority.
 */
#include "assistant/AgentController.h"

#include "app/state/UIStore.h"
#include "assistant/AgentRuntime.h"
#include "base/Graphemes.h"
#include "documents/tabs/DocumentStore.h"
#include "progress/ProgressStore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int contextRecentPageCount = 3;
// Far more hits are requested than are kept, since hits on pages already included are dropped.
constexpr int contextSearchLimit = 40;
constexpr int contextRetrievedPassageCount = 5;
constexpr int contextSelectionLineCharacters = 120;
constexpr int contextOutlineEntryCount = 80;

// The pages read so far and what became of them.
struct ContextPages {
  const DocumentDriver& driver;
  QList<int> included;
  QList<int> empty;
  QStringList sections;

  // Pages without text count as seen too, so they are neither read again nor listed twice.
  bool seen(int page) const { return included.contains(page) || empty.contains(page); }
  // Adds the page's section under the header, or notes it as empty.
  void read(int page, const QString& header) {
    // Page numbers are 1-based here, while the driver takes a 0-based first and last page.
    const QString text = driver.text(page - 1, page - 1).trimmed();
    if (text.isEmpty()) {
      empty << page;
      return;
    }
    included << page;
    // The header arrives with its bracket open: "## Recent Page (Page " and page 7 give "## Recent
    // Page (Page 7)".
    sections << header + QString::number(page) + QStringLiteral(")\n") + text;
  }
};

QString contextPageList(const QList<int>& pages) {
  QStringList numbers;
  for (const int page : pages) numbers << QString::number(page);
  return numbers.join(QStringLiteral(", "));
}

// Newest first, the current page and repeats left out; only the first few are considered.
QList<int> contextRecentPages(const QList<int>& history, int current) {
  QList<int> pages;
  // With the history 4, 9, 7, 9 and current page 7, the walk from the back gives 9, then 4.
  for (auto page = history.crbegin(); page != history.crend() && pages.size() < contextRecentPageCount; ++page) {
    if (*page == current || pages.contains(*page)) continue;
    pages << *page;
  }
  return pages;
}

QString regionLine(const VisualRegionSelection& region) {
  // A region may have a negative width or height; normalizing makes left and top the true corner
  // and both sizes positive.
  const QRectF rect = region.pageRect.normalized();
  const auto truncated = [](double value) { return QString::number(qint64(std::trunc(value))); };
  return QStringLiteral("User has selected a visual PDF region: page ") + QString::number(region.pageIndex + 1) +
         QStringLiteral(", rect x ") + truncated(rect.left()) + QStringLiteral(", y ") + truncated(rect.top()) +
         QStringLiteral(", width ") + truncated(rect.width()) + QStringLiteral(", height ") + truncated(rect.height()) +
         u'.';
}

QString outlineBlock(const QList<Section>& sections) {
  QStringList lines;
  for (const Section& section : sections.first(std::min<qsizetype>(sections.size(), contextOutlineEntryCount))) {
    // Two spaces for each level below the first: a level 3 section is indented by four.
    lines << QStringLiteral("  ").repeated(std::max(section.level - 1, 0)) + QStringLiteral("- ") + section.title +
                 QStringLiteral(" (p.") + QString::number(section.pageIndex + 1) + u')';
  }
  return QStringLiteral("\n# Document Outline\n") + lines.join(u'\n');
}

}  // namespace

QString AgentController::documentContext(const QString& query, int budget, const AgentRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  if (!driver) return {};
  // At least 1 even for a document reporting no pages, because std::clamp needs its upper bound
  // not to be below its lower one.
  const int count = std::max(driver->pageCount(), 1);
  const int current = std::clamp(runtime.viewport.currentPageNumber().value_or(1), 1, count);

  ContextPages pages{*driver, {}, {}, {}};
  // The current page is read before its neighbours and the recent pages, so it comes first among
  // them and is the last of them to be lost to the budget.
  pages.read(current, QStringLiteral("## Current Page (Page "));
  if (current > 1 && !pages.seen(current - 1)) pages.read(current - 1, QStringLiteral("## Adjacent Page (Page "));
  if (current + 1 <= count && !pages.seen(current + 1)) {
    pages.read(current + 1, QStringLiteral("## Adjacent Page (Page "));
  }
  const QString selection = runtime.viewport.selectedText().trimmed();
  // Put ahead of the current page, so the selection outlasts every page when the text is cut.
  if (!selection.isEmpty()) pages.sections.prepend(QStringLiteral("## Selected Text (User Highlight)\n") + selection);

  const QList<int> history = runtime.progress ? runtime.progress->recentPageHistory : QList<int>();
  for (const int page : contextRecentPages(history, current)) {
    // A page already there, or outside the document, gives up its place.
    if (page < 1 || page > count || pages.seen(page)) continue;
    pages.read(page, QStringLiteral("## Recent Page (Page "));
  }

  QStringList retrieved;
  for (const DocumentSearchResult& hit : documents->searchIndex().search(query, contextSearchLimit)) {
    if (retrieved.size() == contextRetrievedPassageCount) break;
    // The full text of an included page is already present, so a snippet from it would only use up
    // one of the five places.
    if (pages.included.contains(hit.pageIndex + 1)) continue;
    retrieved << QStringLiteral("- p.") + QString::number(hit.pageIndex + 1) + QStringLiteral(": ") + hit.snippet;
  }
  if (!retrieved.isEmpty()) {
    pages.sections << QStringLiteral(
                          "## Retrieved Context (pre-searched for this query — may or may not be relevant; "
                          "verify before relying on it)\n") +
                          retrieved.join(u'\n');
  }
  // Reached only when no page read had text, nothing is selected and no passage was retrieved. It
  // takes the first two pages, or the only one: a count of 1 asks for 0 to 0, a count of 5 for 0
  // to 1.
  if (pages.sections.isEmpty()) {
    pages.sections << QStringLiteral("## Fallback Context\n") + driver->text(0, std::min(count, 2) - 1).trimmed();
  }

  QStringList lines{QStringLiteral("# Document Metadata"), QStringLiteral("Title: ") + driver->title()};
  const QString& source = documents->currentDocumentSource();
  lines << QStringLiteral("Source: ") + (source.trimmed().isEmpty() ? QStringLiteral("unknown") : source);
  lines << QStringLiteral("Current viewport page: ") + QString::number(current) + QStringLiteral(" / ") +
               QString::number(count);
  lines << QStringLiteral("Context pages included: ") +
               (pages.included.isEmpty() ? QStringLiteral("none") : contextPageList(pages.included));
  if (!pages.empty.isEmpty()) lines << QStringLiteral("Pages with no extracted text: ") + contextPageList(pages.empty);
  lines << QStringLiteral("Current page extraction: ") +
               (pages.included.contains(current) ? QStringLiteral("included") : QStringLiteral("empty or unavailable"));
  if (!selection.isEmpty()) {
    const QString shown = graphemePrefix(selection, contextSelectionLineCharacters);
    // The ellipsis appears only if something was cut off: a selection that fits is shown as it is.
    lines << QStringLiteral("User has text selected: ") + shown +
                 (shown.size() < selection.size() ? QStringLiteral("…") : QString());
  }
  if (const UIStore* ui = runtime.ui; ui && ui->visualRegionSelection()) {
    lines << regionLine(*ui->visualRegionSelection());
  }
  // Published by the store: a PDF's bookmarks are read on a worker, never waited for here.
  if (const QList<Section>& outline = documents->documentSections(); !outline.isEmpty()) {
    lines << outlineBlock(outline);
  }
  // The empty string becomes a blank line between the metadata and the sections when the lines are
  // joined.
  lines << QString() << pages.sections.join(QStringLiteral("\n\n"));

  QString context = lines.join(u'\n');
  if (const QString layout = runtime.viewport.layoutText(); !layout.isEmpty()) {
    // Appended last, so the layout text is the first thing the budget cuts.
    context += QStringLiteral("\n\n") + layout;
  }
  return graphemePrefix(context, budget);
}
