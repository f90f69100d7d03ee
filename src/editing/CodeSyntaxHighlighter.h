#pragma once

#include "base/NextTurn.h"
#include "documents/CodeHighlighter.h"

#include <QList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>

// Colours a code document with the whole-text colour runs of CodeHighlighter, block by block.
// The runs are computed over the whole text (a parameter list may span lines), and after an edit
// only the blocks whose colours changed are laid out again. Each block remembers the roles it
// shows, so a change anywhere finds every block it recoloured. The selection and the caret are
// never touched. Main thread only.
class CodeSyntaxHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  // When the whole-text colouring runs after an edit.
  enum class Timing {
    // Now when the last run was quick enough for a frame, else on the next turn of the event
    // loop, coalescing the keystrokes that came meanwhile.
    adaptive,
    immediate,
    deferred,
  };
  // Runs slower than this make the adaptive timing defer the next run.
  static constexpr qint64 frameBudgetNs = 16'000'000;

  CodeSyntaxHighlighter(const QString& languageName, QTextDocument* document);

  void setTiming(Timing timing) { timing_ = timing; }
  Timing timing() const { return timing_; }
  // Whether the next colouring waits for the event loop.
  bool defersNextRun() const;
  // Whether an edit's whole-text colouring is still to come.
  bool hasPendingRun() const { return deferredRun_.isScheduled(); }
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
  void noteEdit();
  void contentsChanged();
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
};
