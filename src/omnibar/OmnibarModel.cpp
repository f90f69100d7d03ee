/*
 * Holds the rows on screen, runs the background searches that may replace them, and parses typed
 * text into addresses, folder queries and page jumps. A search begins with beginSearch(), which
 * cancels the previous one and sets a new stop source and generation; startBackgroundSearch() then
 * records it and launches the coroutine. That coroutine waits out the pause, walks on a worker,
 * and back on the model's side checks that its answer is still wanted before calling setResults().
 * The static functions keep no state of the model.
 */
#include "omnibar/OmnibarModel.h"

#include "base/HopJitter.h"
#include "commands/CommandRouter.h"
#include "documents/CodeLanguages.h"
#include "workspaces/QuickOpenLibrary.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

OmnibarModel::OmnibarModel(OmnibarRuntime runtime, QObject* parent) : Store(parent), runtime_(std::move(runtime)) {}

// The coroutine may outlive the model; it holds a QPointer and returns once it finds that null.
OmnibarModel::~OmnibarModel() {
  // A walk still running stops early; its answer has nowhere to go.
  if (openSearchTask_) openSearchTask_->request_stop();
}

void OmnibarModel::setResults(QList<OmnibarResult> rows) {
  // Rows have no equality of their own: a new list is always news.
  results_ = std::move(rows);
  // Rows are made for the text as it stands (a search's rows only while it still asks for them).
  rowsForText_ = runtime_.commandText();
  // The old index and choice referred to the old list. They are reset, and the version raised,
  // before changed() goes out, so listeners see the new state as a whole.
  selection_ = 0;
  selectionChosen_ = false;
  ++resultsVersion_;
  emit changed();
}

// The coroutine holds its own copy of the stop source, which shares its state, so the request
// reaches it even though the member is cleared next.
void OmnibarModel::cancelOpenSearch() {
  if (openSearchTask_) openSearchTask_->request_stop();
  openSearchTask_.reset();
  runningSearch_.reset();
  // A Return waiting for the rows of the search goes with it.
  returnPending_ = false;
  openSearchGeneration_ = QUuid::createUuid();
}

// Has to run before startBackgroundSearch(), which dereferences openSearchTask_.
std::stop_source OmnibarModel::beginSearch() {
  cancelOpenSearch();
  openSearchTask_ = std::stop_source();
  return *openSearchTask_;
}

OmnibarFolderScan::FolderOpener OmnibarModel::folderOpener() const {
  return folderOpener_ ? folderOpener_ : OmnibarFolderScan::fileSystemOpener();
}

void OmnibarModel::startBackgroundSearch(BackgroundSearch search) {
  // beginSearch() has stored the task and the generation this search answers to.
  runningSearch_ = search;
  runBackgroundSearch(openSearchGeneration_, *openSearchTask_, std::move(search));
}

// rowsForText_ changes only when rows are set, whereas builtForText_ changes as soon as a list is
// asked for. In between, the two differ and this can be true.
bool OmnibarModel::rowsAreOfAnEarlierText() const {
  return runningSearch_ && !results_.isEmpty() && rowsForText_ != runtime_.commandText();
}

// Requires a running search. The copy is taken first because beginSearch() clears runningSearch_.
// It also clears returnPending_, so a Return that should wait for the new rows must be noted after
// this call.
void OmnibarModel::hurrySearch() {
  BackgroundSearch search = *runningSearch_;
  search.pause = {};
  beginSearch();
  startBackgroundSearch(std::move(search));
}

// The arguments are taken by value because the coroutine outlives the call. After each co_await
// the model may be gone, so self is tested before any member is read.
QCoro::Task<> OmnibarModel::runBackgroundSearch(QUuid generation, std::stop_source task, BackgroundSearch search) {
  const QPointer<OmnibarModel> self(this);
  if (search.pause > Clock::Duration::zero()) {
    auto pause = clock_->sleep(search.pause);
    co_await pause;
    // A keystroke during the pause ends the search here, before a worker is used.
    if (!self || task.stop_requested()) co_return;
  }
  // A search whose walk does not stop with it (the folder listing) runs to its end; its answer is
  // then dropped by the checks below.
  const std::stop_token walkStop = search.walkStopsWithSearch ? task.get_token() : std::stop_token();
  // The worker gets copies of the walk and token, not the model.
  QFuture<QList<OmnibarResult>> walking =
      QtConcurrent::run(HopJitter::around([walk = search.walk, walkStop] { return walk(walkStop); }));
  const QList<OmnibarResult> rows = co_await walking;
  if (!self || self->closed_ || task.stop_requested() || self->openSearchGeneration_ != generation) co_return;
  if (search.stillAsked && !search.stillAsked(self->runtime_.commandText())) co_return;
  // Cleared before the rows are set, so listeners and submit() no longer see a search running.
  self->openSearchTask_.reset();
  self->runningSearch_.reset();
  self->setResults(rows);
  // A Return that came before these rows runs the first of them.
  if (std::exchange(self->returnPending_, false)) self->submit();
}

std::optional<QString> OmnibarModel::webAddress(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(u'/') || trimmed.startsWith(u'~')) return std::nullopt;
  if (std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); })) return std::nullopt;
  const QString lower = trimmed.toLower();
  if (lower.startsWith(u"http://") || lower.startsWith(u"https://")) {
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && url.host().contains(u'.')) return trimmed;
    return std::nullopt;
  }
  // Another scheme ("ftp://", "tarnwick://").
  const qsizetype scheme = trimmed.indexOf(u"://");
  if (scheme >= 0 && scheme <= 11) return std::nullopt;
  // "host:80", "note:1".
  if (trimmed.contains(u':') && !trimmed.contains(u'/')) return std::nullopt;
  const qsizetype slash = trimmed.indexOf(u'/');
  const QString host = slash < 0 ? trimmed : trimmed.left(slash);
  static const QRegularExpression hostPattern(
      QStringLiteral(R"(^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}$)"));
  if (!hostPattern.match(host).hasMatch()) return std::nullopt;
  // "report.pdf" and "notes.md" are files: sending the typed name to the network as a host would
  // surprise the user and tell a server what they were looking for.
  static const QSet<QString> fileTypes = QuickOpenLibrary::acceptedExtensions();
  if (fileTypes.contains(host.mid(host.lastIndexOf(u'.') + 1).toLower())) return std::nullopt;
  return QStringLiteral("https://") + trimmed;
}

// Splits at the first white space, so a folder name cannot contain any: "~/my papers graph" means
// folder "~/my" and words "papers graph". Whether the folder exists is not checked.
std::optional<OmnibarModel::FolderQuery> OmnibarModel::folderQuery(const QString& text) {
  const QString trimmed = text.trimmed();
  const auto space = std::find_if(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); });
  if (space == trimmed.cend()) return std::nullopt;
  const qsizetype at = space - trimmed.cbegin();
  const QString head = trimmed.left(at);
  const QString rest = trimmed.mid(at + 1).trimmed();
  if (rest.isEmpty() || !(head.startsWith(u"~/") || head.startsWith(u'/'))) return std::nullopt;
  QString folder = head;
  // With home "/home/ann", "~/papers/" becomes "/home/ann/papers/", and cleanPath() drops the last
  // slash.
  if (folder.startsWith(u'~')) folder = QDir::homePath() + folder.mid(1);
  return FolderQuery{QDir::cleanPath(folder), rest};
}

bool OmnibarModel::isBareFileQuery(const QString& text) {
  return !text.isEmpty() && !text.contains(u'/') && !text.startsWith(u'~');
}

QString OmnibarModel::fileSymbol(const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == u"csv") return QStringLiteral("tablecells");
  if (extension == u"md" || extension == u"markdown" || extension == u"txt") return QStringLiteral("doc.plaintext");
  if (extension == u"docx" || extension == u"pdf") return QStringLiteral("doc.richtext");
  if (extension == u"epub") return QStringLiteral("books.vertical");
  // Asked after the document types, so Markdown and CSV keep their own symbols whatever the code
  // table lists.
  if (CodeLanguages::isCodeExtension(extension)) return QStringLiteral("chevron.left.forwardslash.chevron.right");
  return QStringLiteral("doc");
}

QString OmnibarModel::completionText(const QString& entryPath, const QString& typedText, bool isFolder) {
  // The command bar completes paths by the same three rules.
  return CommandRouter::displayPath(entryPath, typedText, isFolder);
}

QList<WorkspaceFileItem> OmnibarModel::flattenWorkspaceFiles(const QList<WorkspaceFileItem>& items) {
  QList<WorkspaceFileItem> files;
  // A std::function because the lambda has to call itself by name.
  const std::function<void(const QList<WorkspaceFileItem>&)> walk = [&](const QList<WorkspaceFileItem>& level) {
    for (const WorkspaceFileItem& item : level) {
      if (item.kind == WorkspaceFileItem::Kind::folder) {
        walk(item.children);
      } else {
        files.append(item);
      }
    }
  };
  walk(items);
  return files;
}

OmnibarResult OmnibarModel::pageJumpRow(qint64 number, int pageCount) {
  const QString n = QString::number(number);
  OmnibarResult row;
  row.id = QStringLiteral("page-jump:") + n;
  row.detail = QStringLiteral("Jump directly to page ") + n;
  if (pageCount >= 1) row.detail += QStringLiteral(" of ") + QString::number(pageCount);
  // With no document open pageCount is 0 and there is no upper bound to test against. With 10
  // pages, 12 gives a row that cannot jump.
  if (pageCount >= 1 && number > pageCount) {
    row.title = QStringLiteral("Page ") + n + QStringLiteral(" is outside this document");
    row.icon = QStringLiteral("exclamationmark.triangle");
    row.badge = QStringLiteral("INVALID");
    row.payload = OmnibarResult::Invalid{};
    return row;
  }
  row.title = QStringLiteral("Go to page ") + n;
  row.icon = QStringLiteral("arrow.right.to.line");
  row.badge = QStringLiteral("↵");
  // The clamp matters when no page count bounds the number: 3000000000 does not fit an int and
  // becomes INT_MAX instead of wrapping.
  row.payload = OmnibarResult::Page{int(std::clamp<qint64>(number - 1, 0, INT_MAX))};
  return row;
}

// The badge stays empty and the payload is Invalid, so the row offers no action.
OmnibarResult OmnibarModel::pageNumberHintRow(int pageCount) {
  OmnibarResult row;
  row.id = QStringLiteral("page-jump:hint");
  row.title = QStringLiteral("Go to page N");
  row.detail = pageCount >= 1 ? QStringLiteral("Type a page number, 1 to ") + QString::number(pageCount)
                              : QStringLiteral("Type a page number");
  row.icon = QStringLiteral("arrow.right.to.line");
  row.payload = OmnibarResult::Invalid{};
  return row;
}

// Page 5 gives index 4; an introPage of 0 gives 0, not -1.
int OmnibarModel::conceptPageIndex(const XRayEntry& entry) { return std::max(entry.introPage - 1, 0); }
