#pragma once

#include "base/NextTurn.h"
#include "documents/CodeHighlighter.h"

#include <QCoroTask>
#include <QList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>

// Colours a code document with the whole-text colour runs of CodeHighlighter, block by block.
// The runs are computed over the whole text (a parameter list may span lines), and after an edit
// only the blocks whose colours changed are laid out again. Each block remembers the roles it
// shows, so a change anywhere finds every block it recoloured. Until an edit's whole-text run is
// in, the edited line shows stand-in colours: its own runs, or for a long line the colours it had,
// moved with the edit. A line longer than longestColouredLine is not coloured. The selection and
// the caret are never touched. Main thread only; a
// whole-text run too slow for a frame runs on a worker.
class CodeSyntaxHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  // When the whole-text colouring runs after an edit.
  enum class Timing {
    // Now when the last run was quick enough for a frame, else on a worker, one run at a time:
    // the keystrokes that come meanwhile are coloured by the next run.
    adaptive,
    immediate,
    // On the next turn of the event loop, on the main thread, coalescing the keystrokes that came
    // meanwhile.
    deferred,
  };
  // Runs slower than this make the adaptive timing defer the next run.
  static constexpr qint64 frameBudgetNs = 16'000'000;
  // Lines longer than this keep their shifted colours until the whole-text run instead of being
  // coloured on their own at every key.
  static constexpr qsizetype localColouringLimit = 4000;
  // Lines longer than this are shown in the base colour: colouring one would lay its whole line
  // out again at every key, which for a generated or minified line costs several frames.
  static constexpr qsizetype longestColouredLine = 20'000;

  CodeSyntaxHighlighter(const QString& languageName, QTextDocument* document);

  void setTiming(Timing timing) { timing_ = timing; }
  Timing timing() const { return timing_; }
  // Whether the next colouring waits for the event loop.
  bool defersNextRun() const;
  // Whether an edit's whole-text colouring is still to come.
  bool hasPendingRun() const { return deferredRun_.isScheduled() || backgroundRunning_; }
  // The roles of the whole text as last coloured.
  const QList<CodeHighlighter::Role>& roles() const { return roles_; }
  // Takes the colours of the current appearance and colours every block again.
  void refreshColours();
  // Colours the whole text now (a pending run included).
  void recolourNow();

 signals:
  // A whole-text run finished and the blocks show its colours.
  void coloured();

 protected:
  void highlightBlock(const QString& text) override;

 private:
  void noteEdit(int position, int removed, int added);
  void contentsChanged();
  QCoro::Task<> colourInBackground();
  void computeRoles();
  void applyChangedBlocks();
  void buildFormats();

  QString language_;
  Timing timing_ = Timing::adaptive;
  std::array<QTextCharFormat, CodeHighlighter::kRoleCount> formats_;
  QList<CodeHighlighter::Role> roles_;
  // The roles no longer match the text: an edit came after the last run.
  bool stale_ = true;
  NextTurnCall deferredRun_;
  // Our own relayout of changed blocks reports format changes that are no edits.
  bool applying_ = false;
  qint64 lastRunNs_ = 0;
  // Edits seen; a run on a worker applies its result only while no edit came after it began.
  quint64 edits_ = 0;
  bool backgroundRunning_ = false;
};
