#include "commands/CommandRouter.h"

#include "app/state/StatusStore.h"
#include "viewer/DocumentViewportController.h"

#include <algorithm>
#include <limits>

namespace {
CommandPaletteItem paletteEntry(const char* key, const char* description, bool takesArgument,
                                QStringList aliases = {}) {
  CommandPaletteItem item;
  item.key = QString::fromLatin1(key);
  item.description = QString::fromUtf8(description);
  item.takesArgument = takesArgument;
  item.aliases = std::move(aliases);
  return item;
}

CommandPaletteItem developerEntry(CommandPaletteItem item) {
  item.developerOnly = true;
  return item;
}

QList<CommandPaletteItem> makeCommandPalette() {
  return {
      paletteEntry("open", "open file, folder, or webpage (:open https://...)", true),
      paletteEntry("refresh", "reload current document from disk or URL", false),
      paletteEntry("finder", "reveal current document in File Manager", false),
      paletteEntry("copypath", "copy the current document's path to the clipboard", false),
      paletteEntry("edit", "edit the current Markdown or CSV file", false),
      paletteEntry("save", "save document edits or filled PDF form fields", false),
      paletteEntry("preview", "preview the Markdown being edited", false),
      paletteEntry("csv", "CSV selection actions and transformations", true),
      paletteEntry("code", "Code selection and line actions", true),
      paletteEntry("newtab", "open file picker in a new tab", false),
      paletteEntry("newdoc", "create a Markdown document from the clipboard in a new tab", false,
                   {"documentfromclipboard", "clipboarddocument", "paste"}),
      paletteEntry("recent", "open recent document by index (e.g. :recent 1)", true),
      paletteEntry("workspace save", "copy current document into a workspace folder", false),
      paletteEntry("prevloc", "jump back to previous reading location", false),
      paletteEntry("autoscroll", "auto-scroll current document (pages/min)", true),
      paletteEntry("speedreader", "speed reader", true),
      paletteEntry("fastquiz", "fast local cloze quiz: --count N --pages 3-5", true),
      paletteEntry("quiz", "quiz pages, artifacts, and Live with local or LLM generation", true),
      paletteEntry("practice", "continuous practice from configurable pages, artifacts, and Live sources", true),
      paletteEntry("quiz resume", "resume last quiz for this document", true),
      paletteEntry("artifact", "create a source-linked flow or comparison from latest reading", true),
      paletteEntry("artifacts", "browse saved study artifacts", false),
      paletteEntry("clearquiz", "clear saved quizzes for this document", false),
      paletteEntry("next", "next quiz question", false),
      paletteEntry("skip", "skip current quiz question", false),
      paletteEntry("hint", "show hint for current question", false),
      paletteEntry("source", "toggle source excerpt", false),
      paletteEntry("exit", "exit quiz mode", false),
      paletteEntry("voice", "voice narration (defaults to current page)", true),
      paletteEntry("clearaudio", "clear saved audio for pages", true),
      paletteEntry("listaudio", "list saved page audio in the side panel", false),
      paletteEntry("copymarkdown", "copy Markdown for selected pages to the clipboard (for example: 93-135)", true,
                   {"markdown", "exportmarkdown", "md"}),
      paletteEntry("slice", "export PDF slice for selected pages", true),
      paletteEntry("setup", "settings and API keys", false),
      paletteEntry("fit", "fit width, page, or notes", true),
      paletteEntry("fullwidth", "fit the current page edge-to-edge, centered", false),
      paletteEntry("find", "find text in document", true),
      paletteEntry("help", "show keyboard shortcuts", false),
      paletteEntry("panel", "toggle side panel", false),
      paletteEntry("theme", "toggle dark/light", false),
      paletteEntry("chat", "switch to chat panel", false),
      paletteEntry("clearchat", "clear agent panel messages", false),
      paletteEntry("progress", "switch to progress panel", false),
      paletteEntry("comment", "add a comment on the current page", true),
      paletteEntry("searchcomments", "search anchored comments and replies", true),
      paletteEntry("exportcomments", "copy all comments to clipboard as markdown", false),
      paletteEntry("review", "start a scheduled flashcard quiz", false),
      paletteEntry("cards", "show flashcard questions in Quiz", false),
      paletteEntry("region", "select a visual region on the page", false),
      paletteEntry("copyregion", "copy selected region image", false),
      paletteEntry("ocr", "OCR selected region (copies text)", true),
      paletteEntry("note", "add a text note \u2014 on the selected region, or at the viewport center", true),
      paletteEntry("live", "start Live Mode recording; optionally stop, replay, reveal, or import", true),
      paletteEntry("xray", "X-Ray: index and browse characters, places (e.g. :xray corvane)", true),
      developerEntry(paletteEntry("proofdemo", "dev: inject a demo proof-map artifact into the active thread", false)),
  };
}

QSet<QString> makeCommandTokens() {
  return {"open",
          "refresh",
          "reload",
          "newtab",
          "new",
          "nt",
          "newdoc",
          "documentfromclipboard",
          "clipboarddocument",
          "paste",
          "recent",
          "workspace",
          "prevloc",
          "backloc",
          "jumpback",
          "finder",
          "reveal",
          "showinfinder",
          "copypath",
          "cp",
          "edit",
          "save",
          "preview",
          "csv",
          "code",
          "t",
          "theme",
          "w",
          "fullwidth",
          "full",
          "e",
          "n",
          "b",
          "back",
          "p",
          "zoom",
          "fit",
          "autoscroll",
          "as",
          "speedreader",
          "sr",
          "fastquiz",
          "quiz",
          "practice",
          "artifact",
          "artifacts",
          "clearquiz",
          "next",
          "skip",
          "hint",
          "source",
          "exit",
          "voice",
          "v",
          "clearaudio",
          "caudio",
          "listaudio",
          "laudio",
          "audio",
          "copymarkdown",
          "markdown",
          "exportmarkdown",
          "md",
          "slice",
          "setup",
          "config",
          "find",
          "help",
          "?",
          "panel",
          "chat",
          "clearchat",
          "clearagent",
          "progress",
          "clear",
          "comment",
          "c",
          "searchcomments",
          "exportcomments",
          "ec",
          "review",
          "fr",
          "cards",
          "region",
          "selectregion",
          "copyregion",
          "ocr",
          "note",
          "live",
          "xray",
          "proofdemo"};
}

void reportCommandMessage(const CommandRuntime& runtime, const QString& message) {
  if (runtime.status) runtime.status->setCurrent(message);
}

}  // namespace

CommandRouter::CommandRouter(DocumentViewportController* viewport)
    : commandPalette_(makeCommandPalette()), commandTokens_(makeCommandTokens()), viewport_(viewport) {}

DocumentViewportController& CommandRouter::viewport() const {
  return viewport_ ? *viewport_ : DocumentViewportController::shared();
}

QString CommandRouter::canonicalCommandKey(const QString& word) const {
  for (const CommandPaletteItem& item : commandPalette_) {
    for (const QString& alias : item.aliases) {
      if (alias.compare(word, Qt::CaseInsensitive) == 0) return item.key;
    }
  }
  if (commandTokens_.contains(word)) return word;
  std::optional<QString> only;
  for (const QString& token : commandTokens_) {
    if (!token.startsWith(word)) continue;
    if (only) return word;
    only = token;
  }
  return only.value_or(word);
}

std::optional<qint64> CommandRouter::parseWholeNumber(const QString& text) {
  qsizetype start = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
  if (start == text.size()) return std::nullopt;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
  }
  bool ok = false;
  // toLongLong reads a leading "+" too, and refuses what does not fit.
  const qint64 value = text.toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

void CommandRouter::execute(const QString& line, const CommandRuntime& runtime) const {
  // Split once at U+0020, empty pieces dropped: leading spaces are skipped and the word ends at the
  // first space after it.
  qsizetype wordStart = 0;
  while (wordStart < line.size() && line[wordStart] == u' ') ++wordStart;
  if (wordStart == line.size()) return;
  const qsizetype wordEnd = line.indexOf(u' ', wordStart);
  const QString typedWord = line.mid(wordStart, wordEnd < 0 ? -1 : wordEnd - wordStart);
  const QString argument = wordEnd < 0 ? QString() : line.mid(wordEnd + 1).trimmed();
  const QString word = canonicalCommandKey(typedWord.toLower());

  if (const std::optional<qint64> page = parseWholeNumber(word)) {
    runtime.recordJump();
    viewport().goToPage(int(std::clamp<qint64>(*page - 1, 0, std::numeric_limits<int>::max())));
    runtime.refreshViewportStatus();
    reportCommandMessage(runtime, QString::fromLatin1(jumpedToPagePrefix) + QString::number(*page));
    return;
  }
  if (executeDocumentWord(word, argument, runtime) || executeViewerWord(word, argument, runtime) ||
      executeStudyWord(word, argument, runtime) || executePanelWord(word, argument, runtime) ||
      executeToolWord(word, argument, runtime)) {
    return;
  }
  reportCommandMessage(runtime, QString::fromLatin1(unknownCommandPrefix) + word);
}
