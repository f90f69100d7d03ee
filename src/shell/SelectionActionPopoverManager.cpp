/*
 * Turns selection changes into an action strip that is shown, moved or taken down. A change is
 * judged by engine_; a show then waits in schedule() and ends in one of the two presentFor
 * functions, which bind the buttons to that selection and hand them to panel_. anchor_ reads the
 * selection's rectangle again whenever the viewport moves, so that followSelection() can keep the
 * strip beside it. engine_.isVisible is already true while a show is only pending, so code that
 * takes the strip down without asking the engine lowers the flag itself.
 */
#include "shell/SelectionActionPopoverManager.h"

#include "shell/PopoverPlacement.h"

#include "base/Clock.h"
#include "persistence/Database.h"
#include "viewer/DocumentViewportController.h"

#include <QGuiApplication>
#include <QPointer>
#include <QUuid>

#include <algorithm>

// Allocated once and never deleted, so its destructor does not run among those of other statics at
// exit.
SelectionActionPopoverManager& SelectionActionPopoverManager::shared() {
  static SelectionActionPopoverManager* manager = new SelectionActionPopoverManager();
  return *manager;
}

SelectionActionPopoverManager::SelectionActionPopoverManager(QObject* parent) : QObject(parent) {
  setDocumentSelection({});
  // qGuiApp is null while no QGuiApplication exists; a manager made then does not hear of
  // application switches.
  if (qGuiApp) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &SelectionActionPopoverManager::applyApplicationState);
  }
  DocumentViewportController& viewport = DocumentViewportController::shared();
  connect(&viewport, &DocumentViewportController::viewportGeometryChanged, this,
          &SelectionActionPopoverManager::followSelection);
  connect(&viewport, &DocumentViewportController::viewportChanged, this,
          &SelectionActionPopoverManager::followSelection);
  connect(&viewport, &DocumentViewportController::pdfViewChanged, this,
          &SelectionActionPopoverManager::followSelection);
}

void SelectionActionPopoverManager::followSelection() {
  // Viewport changes arrive whether or not a strip is up; an empty anchor_ ends them here.
  if (!anchor_) return;
  const std::optional<QRectF> rect = anchor_();
  if (rect && panel_.follow && panel_.follow(*rect)) return;
  // Its passage scrolled away or the document jumped: a strip over other text would act on a
  // selection the reader no longer sees.
  cancelPendingShow();
  // With the flag down, a blank selection that follows is answered with keep instead of a second
  // hide.
  engine_.isVisible = false;
  orderOut();
}

// Each source left empty falls back to the shared viewport, so a caller may replace just one, and
// the rest of the class calls all four without checking them.
void SelectionActionPopoverManager::setDocumentSelection(DocumentSelection selection) {
  if (!selection.selectedText) {
    selection.selectedText = [] { return DocumentViewportController::shared().selectedText(); };
  }
  if (!selection.pageNumber) {
    selection.pageNumber = [] { return DocumentViewportController::shared().selectionPageNumber(); };
  }
  if (!selection.screenRect) {
    selection.screenRect = [] { return DocumentViewportController::shared().selectionScreenRect(); };
  }
  if (!selection.textFromSelectionStart) {
    selection.textFromSelectionStart = []() -> std::optional<QString> {
      if (const auto fromStart = DocumentViewportController::shared().textFromSelectionStart()) return fromStart->text;
      return std::nullopt;
    };
  }
  selection_ = std::move(selection);
}

// Debounces by number: each call takes a new number and makes it the one held. Of calls 1, 2 and 3
// made within the delay, the first two find 3 in pendingShow_ and return, and the third shows.
// cancelPendingShow() empties the slot, which equals no number.
void SelectionActionPopoverManager::schedule(std::chrono::milliseconds delay, std::function<void()> show) {
  const quint64 item = ++lastPendingShow_;
  pendingShow_ = item;
  // The manager is the context: a show scheduled by a manager that is gone does nothing.
  Clock::shared().schedule(delay, this, [this, item, show = std::move(show)] {
    if (pendingShow_ != item) return;
    // Emptied before show() runs, so that a show scheduled from inside it is not wiped out
    // afterwards.
    pendingShow_.reset();
    show();
  });
}

void SelectionActionPopoverManager::scheduleShow(const QString& selectedText, Database* threads,
                                                 const std::optional<QString>& documentId, Actions actions) {
  switch (engine_.evaluate(selectedText)) {
    case SelectionPopoverDecision::show:
      // Text, document and actions are copied because the call has returned when the delay ends.
      // The database is held as a bare pointer, so it must outlive the wait and the buttons.
      schedule(showDebounceInterval, [this, selectedText, threads, documentId, actions = std::move(actions)] {
        presentForDocumentSelection(selectedText, threads, documentId, actions);
      });
      return;
    case SelectionPopoverDecision::hide:
      cancelPendingShow();
      orderOut();
      return;
    case SelectionPopoverDecision::keep: return;
  }
}

void SelectionActionPopoverManager::scheduleNativeShow(Database* threads, const std::optional<QString>& documentId,
                                                       Actions actions) {
  const std::optional<NativePassageSelection::Value> value = NativePassageSelection::shared().value();
  // Asking with an empty text lets a vanished selection use up a suppressed dismissal, just as a
  // blank one does.
  if (!value) {
    // A show still pending finds no selection when it runs and does nothing.
    if (engine_.evaluate(QString()) == SelectionPopoverDecision::hide) orderOut();
    return;
  }
  switch (engine_.evaluate(value->text)) {
    case SelectionPopoverDecision::show:
      schedule(nativeShowDebounceInterval,
               [this, captured = *value, threads, documentId, actions = std::move(actions)] {
                 presentForNativeSelection(captured, threads, documentId, actions);
               });
      return;
    case SelectionPopoverDecision::hide:
      // A selection that turned blank is gone as surely as one that went away: the strip and a
      // show still pending for the old text go with it, as for a PDF selection.
      cancelPendingShow();
      orderOut();
      return;
    case SelectionPopoverDecision::keep: return;
  }
}

void SelectionActionPopoverManager::presentForDocumentSelection(const QString& text, Database* threads,
                                                                const std::optional<QString>& documentId,
                                                                const Actions& actions) {
  // The flag may have dropped during the delay: if a button of the strip for passage A is pressed
  // while a show for passage B is pending, dismissForAction() lowers it without cancelling that
  // show, which then ends here.
  if (!engine_.isVisible || text.trimmed().isEmpty()) return;
  const std::optional<int> pageNumber = selection_.pageNumber();
  const std::optional<QRectF> screenRect = selection_.screenRect();
  if (!pageNumber || !screenRect) {
    // The flag rose when the show was scheduled. Left up, it would make the next blank selection
    // hide a strip that was not presented.
    engine_.isVisible = false;
    orderOut();
    return;
  }
  // Page number 5 is index 4. Narrate and Speed read take the number; Define, Create thread and
  // Ask take the index.
  const int pageIndex = *pageNumber - 1;
  // Without the page's text from the selection onwards, the selection alone is read.
  const QString reading = selection_.textFromSelectionStart().value_or(text);
  const QRectF rect = *screenRect;
  // The panel keeps the buttons, perhaps longer than the manager lives, so they hold it weakly and
  // do nothing once it is gone.
  QPointer<SelectionActionPopoverManager> manager(this);
  Buttons buttons;
  buttons.onNarrateFromHere = [manager, actions, text, reading, pageNumber = *pageNumber] {
    if (!manager) return;
    // The strip goes before the action runs: should the action clear the selection, the blank text
    // must find the suppressed count already raised, or it would read as the reader's own
    // dismissal.
    manager->dismissForAction();
    if (actions.narrate) actions.narrate(text, reading, pageNumber);
  };
  buttons.onSpeedRead = [manager, actions, reading, pageNumber = *pageNumber] {
    if (!manager) return;
    manager->dismissForAction();
    if (actions.speedRead) actions.speedRead(reading, pageNumber);
  };
  buttons.onDefine = [manager, actions, text, pageIndex, rect] {
    if (!manager) return;
    manager->dismissForAction();
    if (actions.define) actions.define(text, pageIndex, rect);
  };
  buttons.onAddThread = [manager, text, pageIndex, documentId, threads] {
    if (!manager) return;
    manager->dismissForAction();
    manager->addThread(text, pageIndex, documentId, threads);
  };
  buttons.onAskAgent = [manager, actions, text, pageIndex] {
    if (!manager) return;
    manager->dismissForAction();
    if (actions.ask) actions.ask(text, pageIndex);
  };
  // Capturing plain this is enough here, because the anchor is stored in a member of the same
  // object.
  present(std::move(buttons), rect, [this] { return selection_.screenRect(); });
}

void SelectionActionPopoverManager::presentForNativeSelection(const NativePassageSelection::Value& captured,
                                                              Database* threads,
                                                              const std::optional<QString>& documentId,
                                                              const Actions& actions) {
  const std::optional<NativePassageSelection::Value> current = NativePassageSelection::shared().value();
  // Only the text has to match the captured one. Page and rectangle come from the current value,
  // so a passage that moved during the delay gets its strip where it is now.
  if (!current || current->text != captured.text) return;
  const NativePassageSelection::Value value = *current;
  QPointer<SelectionActionPopoverManager> manager(this);
  Buttons buttons;
  buttons.onNarrateFromHere = [manager, actions, value] {
    if (!manager) return;
    manager->dismissForAction();
    // A native passage carries no text beyond itself, so it is both the selection and the reading;
    // index 4 goes out as page 5.
    if (actions.narrate) actions.narrate(value.text, value.text, value.pageIndex + 1);
  };
  buttons.onSpeedRead = [manager, actions, value] {
    if (!manager) return;
    manager->dismissForAction();
    if (actions.speedRead) actions.speedRead(value.text, value.pageIndex + 1);
  };
  buttons.onDefine = [manager, actions, value] {
    if (!manager) return;
    manager->dismissForAction();
    if (actions.define) actions.define(value.text, value.pageIndex, value.screenRect);
  };
  buttons.onAddThread = [manager, value, documentId, threads] {
    if (!manager) return;
    manager->dismissForAction();
    manager->addThread(value.text, value.pageIndex, documentId, threads);
  };
  buttons.onAskAgent = [manager, actions, value] {
    if (!manager) return;
    manager->dismissForAction();
    if (actions.ask) actions.ask(value.text, value.pageIndex);
  };
  // A changed text counts as no selection, so followSelection() takes the strip down instead of
  // moving it to a passage its buttons are not bound to.
  present(std::move(buttons), value.screenRect, [text = value.text]() -> std::optional<QRectF> {
    const std::optional<NativePassageSelection::Value> now = NativePassageSelection::shared().value();
    if (!now || now->text != text) return std::nullopt;
    return now->screenRect;
  });
}

void SelectionActionPopoverManager::present(Buttons buttons, const QRectF& screenRect,
                                            std::function<std::optional<QRectF>()> anchor) {
  if (!panel_.present) return;
  // Set before the panel is called, so that a viewport change during the call already follows the
  // new selection.
  anchor_ = std::move(anchor);
  panel_.present(std::move(buttons), screenRect);
}

void SelectionActionPopoverManager::orderOut() {
  // Emptied first, so that a viewport change while the panel goes finds nothing to follow. The
  // visible flag is left to the callers, as evaluate() has lowered it already when it answers
  // hide.
  anchor_ = {};
  if (panel_.orderOut) panel_.orderOut();
}

void SelectionActionPopoverManager::dismissForAction() {
  // Counts add up: after two actions without a blank selection between them, the next two blank
  // ones are both answered with keep.
  ++engine_.suppressedDismissCount;
  engine_.isVisible = false;
  orderOut();
}

void SelectionActionPopoverManager::addThread(const QString& quote, int pageIndex,
                                              const std::optional<QString>& documentId, Database* threads) {
  if (!documentId) return;
  const auto failed = [&](const QString& reason) {
    if (threadOutcomes_.failed) threadOutcomes_.failed(QStringLiteral("Couldn't create the thread: %1").arg(reason));
  };
  if (!threads) {
    failed(QStringLiteral("there is no study database"));
    return;
  }
  PassageThread thread;
  thread.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  thread.documentId = *documentId;
  thread.pageIndex = pageIndex;
  thread.quote = quote;
  thread.createdAt = Clock::shared().wallNow();
  if (threads->insertPassageThread(thread)) {
    if (threadOutcomes_.created) threadOutcomes_.created(thread);
    return;
  }
  const QString reason = threads->lastWriteError();  // before the read below replaces it
  // Refused because an active thread already holds this passage: that thread is the one to show.
  for (const PassageThread& existing : threads->passageThreads(*documentId, pageIndex, false)) {
    // Only an identical quote on this page counts as the thread already there; without one, the
    // database's own reason is reported.
    if (existing.quote == quote) {
      if (threadOutcomes_.existing) threadOutcomes_.existing(existing);
      return;
    }
  }
  failed(reason);
}

void SelectionActionPopoverManager::createThreadFromSelection(Database* threads,
                                                              const std::optional<QString>& documentId) {
  const QString selected = selection_.selectedText().trimmed();
  const std::optional<NativePassageSelection::Value> native = NativePassageSelection::shared().value();
  const QString quote = !selected.isEmpty() ? selected : native ? native->text : QString();
  if (quote.trimmed().isEmpty()) return;
  // Strip and pending show go even when no thread follows for want of a document or page; a blank
  // quote has returned above and leaves them alone.
  cancelPendingShow();
  dismissForAction();
  if (!documentId) return;
  std::optional<int> pageIndex;
  if (!selected.isEmpty()) {
    // The viewport counts pages from 1 and addThread() from 0, so page 1 becomes index 0.
    if (const std::optional<int> pageNumber = selection_.pageNumber()) pageIndex = *pageNumber - 1;
  }
  if (!pageIndex && native) pageIndex = native->pageIndex;
  if (!pageIndex) return;
  addThread(quote, *pageIndex, documentId, threads);
}

void SelectionActionPopoverManager::hide() {
  cancelPendingShow();
  engine_.isVisible = false;
  // A count left over would swallow a later dismissal: with 1 remaining, the next strip would stay
  // up when its selection is cleared.
  engine_.suppressedDismissCount = 0;
  orderOut();
}

void SelectionActionPopoverManager::applyApplicationState(Qt::ApplicationState state) {
  // Every state but active counts as leaving. Coming back shows nothing by itself; the strip waits
  // for the next selection change.
  if (state == Qt::ApplicationActive) return;
  cancelPendingShow();
  engine_.isVisible = false;
  orderOut();
}

QPoint SelectionActionPopoverManager::panelOrigin(QRect windowSelection, QRect area, QSize size) {
  return PopoverPlacement::origin(windowSelection, area, size, gap);
}
