#include "commands/CommandRouter.h"

#include "app/state/ActiveModal.h"
#include "app/state/QuizStudyMode.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "narration/VoiceController.h"
#include "persistence/Database.h"
#include "quiz/engine/QuizController.h"
#include "speed_reader/SpeedReaderController.h"
#include "viewer/DocumentViewportController.h"

#include <QLocale>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace {
bool commandWordIsOneOf(const QString& word, std::initializer_list<const char*> words) {
  for (const char* candidate : words) {
    if (word == QLatin1String(candidate)) return true;
  }
  return false;
}

void reportWordMessage(const CommandRuntime& runtime, const QString& message) {
  if (runtime.status) runtime.status->reportCommandOutcome(message);
}

// A decimal number written out whole: no white space anywhere, every character consumed.
std::optional<double> parseCommandDecimal(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  for (const QChar c : text) {
    if (c.isSpace()) return std::nullopt;
  }
  bool ok = false;
  const double value = QLocale::c().toDouble(text, &ok);
  return ok ? std::optional<double>(value) : std::nullopt;
}
}  // namespace

QString CommandRouter::withoutEnclosingQuotes(const QString& argument) {
  if (argument.size() > 1 && (argument.front() == u'"' || argument.front() == u'\'') &&
      argument.back() == argument.front()) {
    return argument.mid(1, argument.size() - 2);
  }
  return argument;
}

bool CommandRouter::executeDocumentWord(const QString& word, const QString& argument,
                                        const CommandRuntime& runtime) const {
  if (word == u"open") {
    argument.isEmpty() ? runtime.openWithDialog() : runtime.openTarget(withoutEnclosingQuotes(argument));
  } else if (commandWordIsOneOf(word, {"refresh", "reload"})) {
    runtime.refreshCurrentDocument();
  } else if (commandWordIsOneOf(word, {"finder", "reveal", "showinfinder"})) {
    runtime.revealCurrentDocumentInFinder();
  } else if (commandWordIsOneOf(word, {"copypath", "cp"})) {
    runtime.copyCurrentDocumentPath();
  } else if (word == u"edit") {
    runtime.beginEditing();
  } else if (word == u"save") {
    runtime.saveEdits();
  } else if (word == u"preview") {
    runtime.showEditPreview();
  } else if (word == u"csv") {
    runtime.csvAction(argument);
  } else if (word == u"code") {
    runtime.codeAction(argument);
  } else if (commandWordIsOneOf(word, {"newtab", "new", "nt"})) {
    runtime.openRecentLibraryModal();
  } else if (commandWordIsOneOf(word, {"newdoc", "documentfromclipboard", "clipboarddocument", "paste"})) {
    runtime.createMarkdownDocumentFromClipboard();
  } else if (word == u"recent") {
    if (const std::optional<qint64> index = parseWholeNumber(argument)) {
      runtime.openRecentDocument(*index);
    } else {
      reportWordMessage(runtime, QString::fromLatin1(recentUsage));
    }
  } else if (word == u"workspace") {
    if (argument.toLower() == u"save") {
      runtime.saveAsWorkspace();
    } else {
      reportWordMessage(runtime, QString::fromLatin1(workspaceUsage));
    }
  } else if (commandWordIsOneOf(word, {"prevloc", "backloc", "jumpback"})) {
    runtime.jumpBackToPreviousLocation();
  } else {
    return false;
  }
  return true;
}

bool CommandRouter::executeViewerWord(const QString& word, const QString& argument,
                                      const CommandRuntime& runtime) const {
  DocumentViewportController& view = viewport();
  auto step = [&](void (DocumentViewportController::*move)()) {
    (view.*move)();
    runtime.refreshViewportStatus();
  };
  if (commandWordIsOneOf(word, {"t", "theme"})) {
    runtime.uiController.toggleDarkMode();
  } else if (word == u"w") {
    step(&DocumentViewportController::zoomToFitWidth);
  } else if (commandWordIsOneOf(word, {"fullwidth", "full"})) {
    step(&DocumentViewportController::zoomToFullWidth);
  } else if (word == u"e") {
    step(&DocumentViewportController::zoomToReadingColumn);
  } else if (word == u"r") {
    step(&DocumentViewportController::zoomToFitPage);
  } else if (commandWordIsOneOf(word, {"comments", "rail"})) {
    if (!runtime.ui) return true;
    runtime.ui->setShowThreadRail(!runtime.ui->showThreadRail());
    reportWordMessage(runtime, runtime.ui->showThreadRail() ? QStringLiteral("Comments rail shown")
                                                            : QStringLiteral("Comments rail hidden"));
  } else if (word == u"n") {
    step(&DocumentViewportController::nextPage);
  } else if (commandWordIsOneOf(word, {"b", "back"})) {
    step(&DocumentViewportController::previousPage);
  } else if (word == u"p") {
    if (const std::optional<qint64> page = parseWholeNumber(argument)) {
      runtime.recordJump();
      view.goToPage(int(std::clamp<qint64>(*page - 1, 0, std::numeric_limits<int>::max())));
      runtime.refreshViewportStatus();
    }
  } else if (word == u"zoom") {
    zoom(argument, runtime);
  } else if (word == u"fit") {
    const QString mode = argument.trimmed().toLower();
    if (mode == u"page") {
      step(&DocumentViewportController::zoomToFitPage);
    } else if (mode == u"notes" || mode == u"comments") {
      step(&DocumentViewportController::zoomToReadingColumn);
    } else {
      step(&DocumentViewportController::zoomToFitWidth);
    }
  } else if (commandWordIsOneOf(word, {"autoscroll", "as"})) {
    runAutoScroll(argument, runtime);
  } else {
    return false;
  }
  return true;
}

void CommandRouter::zoom(const QString& argument, const CommandRuntime& runtime) const {
  const std::optional<double> scale = parseCommandDecimal(argument);
  DocumentViewportController& view = viewport();
  // Only a PDF view has a scale to set; a web page or no document ignores it.
  if (!scale || !view.pdfView()) return;
  view.setZoomScale(*scale);
  runtime.refreshViewportStatus();
}

void CommandRouter::runAutoScroll(const QString& argument, const CommandRuntime& runtime) const {
  const QString speed = argument.trimmed().toLower();
  if (speed.isEmpty()) {
    runtime.openAutoScroll(std::nullopt);
  } else if (speed == u"off" || speed == u"stop" || speed == u"0") {
    runtime.closeAutoScroll();
  } else if (const std::optional<double> value = parseCommandDecimal(speed); value && *value > 0) {
    runtime.openAutoScroll(std::min(*value, maxAutoScrollPagesPerMinute));
  } else {
    reportWordMessage(runtime, QString::fromLatin1(autoScrollUsage));
  }
}

bool CommandRouter::executeStudyWord(const QString& word, const QString& argument,
                                     const CommandRuntime& runtime) const {
  if (commandWordIsOneOf(word, {"speedreader", "sr"})) {
    if (runtime.speedReaderController) runtime.speedReaderController->start(argument, runtime.speedReaderRuntime());
  } else if (word == u"fastquiz") {
    if (runtime.quizController) runtime.quizController->runFastQuizCommand(argument, runtime.quizRuntime());
  } else if (commandWordIsOneOf(word, {"quiz", "practice"})) {
    if (runtime.quizController) runtime.quizController->runQuizCommand(argument, runtime.quizRuntime());
  } else if (word == u"clearquiz") {
    if (runtime.quizController) runtime.quizController->clearStoredQuizzes(runtime.quizRuntime());
  } else if (word == u"next") {
    if (runtime.quizController) runtime.quizController->nextQuestion(runtime.quizRuntime());
  } else if (word == u"skip") {
    if (runtime.quizController) runtime.quizController->skipQuestion(runtime.quizRuntime());
  } else if (word == u"artifact") {
    runtime.createStudyArtifact(argument);
  } else if (word == u"artifacts") {
    runtime.openStudyArtifacts();
  } else if (word == u"hint") {
    QuizController::showHint(runtime.quizRuntime());
  } else if (word == u"source") {
    QuizController::toggleSource(runtime.quizRuntime());
  } else if (word == u"exit") {
    if (runtime.quizController) {
      runtime.quizController->exitQuizAndReport(runtime.quizRuntime());
    } else {
      reportWordMessage(runtime, QStringLiteral("Exited quiz"));
    }
  } else if (commandWordIsOneOf(word, {"voice", "v"})) {
    if (runtime.voiceController) runtime.voiceController->handleVoiceCommand(argument, runtime.voiceRuntime());
  } else if (commandWordIsOneOf(word, {"clearaudio", "caudio"})) {
    runtime.clearAudio(argument);
  } else if (commandWordIsOneOf(word, {"listaudio", "laudio", "audio"})) {
    runtime.listAudio();
  } else if (commandWordIsOneOf(word, {"copymarkdown", "markdown", "exportmarkdown", "md"})) {
    runtime.exportMarkdownArtifact(argument);
  } else if (word == u"slice") {
    runtime.exportPDFSliceArtifact(argument);
  } else if (commandWordIsOneOf(word, {"review", "fr"})) {
    if (runtime.flashcardController) {
      runtime.flashcardController->startReview(true, std::nullopt, false, runtime.flashcardRuntime());
    }
  } else if (word == u"cards") {
    const FlashcardRuntime flashcards = runtime.flashcardRuntime();
    if (flashcards.flashcards && flashcards.database) {
      FlashcardController::refreshCounts(*flashcards.flashcards, *flashcards.database);
    }
    if (runtime.ui) {
      runtime.ui->setQuizStudyMode(QuizStudyMode::flashcards);
      runtime.ui->setSidePanelTab(SidePanelTab::quiz);
      runtime.ui->setShowAgentPanel(true);
      runtime.ui->setActiveModal(std::nullopt);
    }
  } else {
    return false;
  }
  return true;
}

bool CommandRouter::executePanelWord(const QString& word, const QString& argument,
                                     const CommandRuntime& runtime) const {
  if (commandWordIsOneOf(word, {"setup", "config"})) {
    // The same three steps as the settings menu item.
    runtime.loadSettingsFromDotEnv();
    if (runtime.ui) runtime.ui->setActiveModal(ActiveModal::settings);
    reportWordMessage(runtime, QStringLiteral("Settings"));
  } else if (word == u"find") {
    runtime.openFind(argument.isEmpty() ? std::nullopt : std::optional<QString>(argument));
  } else if (commandWordIsOneOf(word, {"help", "?"})) {
    if (runtime.ui) runtime.ui->setActiveModal(ActiveModal::hotkeys);
    reportWordMessage(runtime, QStringLiteral("Hotkeys"));
  } else if (word == u"panel") {
    if (runtime.ui) runtime.ui->setShowAgentPanel(!runtime.ui->showAgentPanel());
  } else if (word == u"chat") {
    runtime.uiController.showAgentPanelTab(SidePanelTab::threads);
  } else if (commandWordIsOneOf(word, {"clearchat", "clearagent"})) {
    runtime.clearAgentPanel();
  } else if (word == u"progress") {
    runtime.uiController.showAgentPanelTab(SidePanelTab::progress);
  } else if (word == u"clear") {
    runtime.clearAllStateFromCommand();
  } else {
    return false;
  }
  return true;
}

bool CommandRouter::executeToolWord(const QString& word, const QString& argument, const CommandRuntime& runtime) const {
  if (commandWordIsOneOf(word, {"comment", "c"})) {
    if (argument.isEmpty()) {
      reportWordMessage(runtime, QString::fromLatin1(commentUsage));
    } else if (runtime.hasActiveTextSelection()) {
      runtime.addComment(argument);
    } else {
      runtime.addThreadCommentWithAIAnchor(argument);
    }
  } else if (word == u"proofdemo") {
    runtime.injectProofDemo();
  } else if (word == u"searchcomments") {
    runtime.searchComments(argument);
  } else if (commandWordIsOneOf(word, {"exportcomments", "ec"})) {
    runtime.exportComments();
  } else if (commandWordIsOneOf(word, {"region", "selectregion"})) {
    runtime.startVisualRegionSelection();
  } else if (word == u"copyregion") {
    runtime.copySelectedRegionImage();
  } else if (word == u"ocr") {
    runtime.runOCRCommand(argument);
  } else if (word == u"note") {
    runtime.addTextNote(argument);
  } else if (word == u"live") {
    runtime.liveModeCommand(argument);
  } else if (word == u"xray") {
    runtime.runXRay(argument.isEmpty() ? std::nullopt : std::optional<QString>(argument));
  } else {
    return false;
  }
  return true;
}
