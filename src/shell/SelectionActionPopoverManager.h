#pragma once

#include "editing/NativePassageSelection.h"
#include "shell/SelectionPopoverDecisionEngine.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Database;
struct PassageThread;

// The strip of five actions over a text selection: Narrate, Speed read, Define, Create thread and
// Ask. It decides whether a selection change shows, hides or leaves the strip, shows it only once
// the selection has settled, and creates passage threads from the selection. The panel itself is
// the widget layer's (setPanel); this side knows where the selection is and what each button does.
// Main thread only.
class SelectionActionPopoverManager : public QObject {
  Q_OBJECT
 public:
  // A PDF selection is shown once it has not changed for this long; a selection published by a
  // native editor or a web page, which publish only settled selections, sooner.
  static constexpr std::chrono::milliseconds showDebounceInterval{220};
  static constexpr std::chrono::milliseconds nativeShowDebounceInterval{60};
  static constexpr QSize panelSize{540, 42};
  static constexpr int gap = 8;

  // What the buttons call. Page numbers are 1-based, page indexes 0-based; the rectangle is the
  // selection's, in screen coordinates.
  struct Actions {
    // Narrate: the selected text, and the page's text from the selection's start to the page's end.
    std::function<void(const QString& selected, const QString& fromSelection, int pageNumber)> narrate;
    std::function<void(const QString& text, int pageNumber)> speedRead;
    std::function<void(const QString& text, int pageIndex, const QRectF& screenRect)> define;
    std::function<void(const QString& text, int pageIndex)> ask;
  };
  // The five buttons of one showing, bound to its selection.
  struct Buttons {
    std::function<void()> onNarrateFromHere;
    std::function<void()> onSpeedRead;
    std::function<void()> onDefine;
    std::function<void()> onAddThread;
    std::function<void()> onAskAgent;
  };
  // The widget layer's panel: shown (or shown again with new buttons) next to a selection given
  // in screen coordinates, and taken off screen. Taking it off screen never destroys it. `follow`
  // moves a shown panel next to the selection where it is now and answers false when the
  // selection is no longer on the document's visible part (the panel is then taken off screen).
  struct Panel {
    std::function<void(Buttons buttons, const QRectF& screenRect)> present;
    std::function<void()> orderOut;
    std::function<bool(const QRectF& screenRect)> follow;
  };
  // Where the PDF selection is: the shared viewport controller unless replaced.
  struct DocumentSelection {
    std::function<QString()> selectedText;
    std::function<std::optional<int>()> pageNumber;  // 1-based
    std::function<std::optional<QRectF>()> screenRect;
    // The selection's page from the selection's start to the page's end.
    std::function<std::optional<QString>()> textFromSelectionStart;
  };

  // Made on first use and kept for the life of the process.
  static SelectionActionPopoverManager& shared();
  explicit SelectionActionPopoverManager(QObject* parent = nullptr);

  void setPanel(Panel panel) { panel_ = std::move(panel); }
  // What Create thread came to: a thread it wrote, the active thread that already holds the
  // passage, or the sentence saying why no thread could be written.
  struct ThreadOutcomes {
    std::function<void(const PassageThread&)> created;
    std::function<void(const PassageThread&)> existing;
    std::function<void(const QString& sentence)> failed;
  };
  void setThreadOutcomes(ThreadOutcomes outcomes) { threadOutcomes_ = std::move(outcomes); }
  void setDocumentSelection(DocumentSelection selection);

  const SelectionPopoverDecisionEngine& decisionEngine() const { return engine_; }
  bool hasPendingShow() const { return pendingShow_.has_value(); }

  // A PDF selection changed to `selectedText`: shows the strip 0.22 s after the last change,
  // hides it when the selection is gone.
  void scheduleShow(const QString& selectedText, Database* threads, const std::optional<QString>& documentId,
                    Actions actions);
  // The same for the native passage selection as it stands now, 0.06 s after its last change.
  void scheduleNativeShow(Database* threads, const std::optional<QString>& documentId, Actions actions);
  // Hides at once and forgets a pending show and the suppressed dismissals.
  void hide();
  // A passage thread on the PDF selection, or on the native one without it, without the strip.
  void createThreadFromSelection(Database* threads, const std::optional<QString>& documentId);
  // Leaving the application hides the strip and its pending show; the suppressed dismissals stay.
  void applyApplicationState(Qt::ApplicationState state);
  // The document scrolled, jumped, zoomed or changed view: the strip moves with its selection, and
  // goes when the selection is gone or off the visible page. The viewport's changes call it.
  void followSelection();

  // The panel's top-left corner in the window, inside `area` (the document's visible part): centred
  // over the selection, `gap` above it, or below it when there is no room above (PopoverPlacement).
  static QPoint panelOrigin(QRect windowSelection, QRect area,
                            QSize panelSize = SelectionActionPopoverManager::panelSize);

 private:
  void cancelPendingShow() { pendingShow_.reset(); }
  void schedule(std::chrono::milliseconds delay, std::function<void()> show);
  void orderOut();
  void present(Buttons buttons, const QRectF& screenRect, std::function<std::optional<QRectF>()> anchor);
  void presentForDocumentSelection(const QString& text, Database* threads, const std::optional<QString>& documentId,
                                   const Actions& actions);
  void presentForNativeSelection(const NativePassageSelection::Value& captured, Database* threads,
                                 const std::optional<QString>& documentId, const Actions& actions);
  // Every button first takes the strip down and counts the blank selection its use will cause.
  void dismissForAction();
  // Writes the thread and tells the outcome: written, already there, or refused by the database.
  // Without a document nothing happens.
  void addThread(const QString& quote, int pageIndex, const std::optional<QString>& documentId, Database* threads);

  SelectionPopoverDecisionEngine engine_;
  Panel panel_;
  DocumentSelection selection_;
  ThreadOutcomes threadOutcomes_;
  // Where the shown strip's selection is now; empty while no strip is shown.
  std::function<std::optional<QRectF>()> anchor_;
  // The pending show by number; a scheduled show runs only while it is still the one held.
  std::optional<quint64> pendingShow_;
  quint64 lastPendingShow_ = 0;
};
