#include "editing/CodeSyntaxHighlighter.h"

#include "base/HopJitter.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using CodeHighlighter::Role;

namespace {
// The roles a block shows; `wholeText` is false for the stand-in colours of the block's own
// line, shown while a deferred whole-text run is still to come.
class BlockRoles : public QTextBlockUserData {
 public:
  BlockRoles(QList<Role> roles, bool wholeText) : roles(std::move(roles)), wholeText(wholeText) {}
  QList<Role> roles;
  bool wholeText;
};

QString plainTextOf(const QTextDocument& document) {
  QString text = document.toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}
}  // namespace

CodeSyntaxHighlighter::CodeSyntaxHighlighter(const QString& languageName, QTextDocument* document)
    : QSyntaxHighlighter(static_cast<QObject*>(document)),
      language_(languageName),
      deferredRun_(this, [this] { recolourNow(); }) {
  buildFormats();
  // Connected before the highlighter's own relayout of an edited block, so that it finds the
  // roles stale.
  connect(document, &QTextDocument::contentsChange, this, &CodeSyntaxHighlighter::noteEdit);
  // Format changes are reported as content changes with equal lengths; this one comes only for
  // edits of the text.
  connect(document, &QTextDocument::contentsChanged, this, &CodeSyntaxHighlighter::contentsChanged);
  setDocument(document);
}

bool CodeSyntaxHighlighter::defersNextRun() const {
  return timing_ == Timing::deferred || (timing_ == Timing::adaptive && lastRunNs_ > frameBudgetNs);
}

void CodeSyntaxHighlighter::buildFormats() {
  for (int i = 0; i < CodeHighlighter::kRoleCount; ++i) {
    formats_[i] = QTextCharFormat();
    formats_[i].setForeground(CodeHighlighter::color(static_cast<Role>(i)).current());
  }
}

void CodeSyntaxHighlighter::refreshColours() {
  buildFormats();
  if (stale_) computeRoles();
  const bool wasApplying = applying_;
  applying_ = true;
  rehighlight();
  applying_ = wasApplying;
}

void CodeSyntaxHighlighter::noteEdit(int position, int removed, int added) {
  if (applying_) return;
  stale_ = true;
  ++edits_;
  // The colours move with the text until the next whole-text run puts them right: what was
  // inserted takes the colour before it.
  if (position < 0 || position > roles_.size()) return;
  roles_.remove(position, std::min<qsizetype>(removed, roles_.size() - position));
  const Role before = position > 0 ? roles_[position - 1] : Role::base;
  roles_.insert(position, added, before);
}

void CodeSyntaxHighlighter::contentsChanged() {
  if (applying_) return;
  if (!defersNextRun()) return recolourNow();
  if (timing_ == Timing::deferred) return deferredRun_.schedule();
  if (!backgroundRunning_) colourInBackground();
}

QCoro::Task<> CodeSyntaxHighlighter::colourInBackground() {
  const QPointer<CodeSyntaxHighlighter> self(this);
  backgroundRunning_ = true;
  struct Run {
    QList<Role> roles;
    qint64 ns = 0;
  };
  while (self && document() && stale_) {
    const quint64 edits = edits_;
    QFuture<Run> running = QtConcurrent::run(HopJitter::around([text = plainTextOf(*document()), language = language_] {
      QElapsedTimer timer;
      timer.start();
      Run run{CodeHighlighter::roles(text, language), 0};
      run.ns = timer.nsecsElapsed();
      return run;
    }));
    Run run = co_await running;
    if (!self) co_return;
    // Edits that came meanwhile are coloured by the next run, which starts at once.
    if (edits != edits_ || !stale_) continue;
    roles_ = std::move(run.roles);
    stale_ = false;
    lastRunNs_ = run.ns;
    applyChangedBlocks();
    emit coloured();
  }
  if (self) backgroundRunning_ = false;
}

void CodeSyntaxHighlighter::recolourNow() {
  deferredRun_.cancel();
  if (stale_) computeRoles();
  applyChangedBlocks();
  emit coloured();
}

void CodeSyntaxHighlighter::computeRoles() {
  QElapsedTimer timer;
  timer.start();
  roles_ = document() ? CodeHighlighter::roles(plainTextOf(*document()), language_) : QList<Role>();
  stale_ = false;
  lastRunNs_ = timer.nsecsElapsed();
}

void CodeSyntaxHighlighter::applyChangedBlocks() {
  QTextDocument* doc = document();
  if (!doc || stale_) return;
  const bool wasApplying = applying_;
  applying_ = true;
  for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
    const qsizetype start = block.position();
    const qsizetype length = block.length() - 1;
    const auto* shown = static_cast<const BlockRoles*>(block.userData());
    const bool uncoloured = length > longestColouredLine && shown;
    const bool current =
        uncoloured || (shown && shown->wholeText && shown->roles.size() == length && start + length <= roles_.size() &&
                       std::equal(shown->roles.cbegin(), shown->roles.cend(), roles_.cbegin() + start));
    if (!current) rehighlightBlock(block);
  }
  applying_ = wasApplying;
}

void CodeSyntaxHighlighter::highlightBlock(const QString& text) {
  if (text.size() > longestColouredLine) {
    setCurrentBlockUserData(new BlockRoles({}, true));
    return;
  }
  // The relayout of an edited block comes before the edit's own notice: colour it now unless
  // the whole-text run waits for the event loop.
  if (stale_ && !defersNextRun()) computeRoles();
  const qsizetype start = currentBlock().position();
  const bool fits = start + text.size() <= roles_.size();
  const bool wholeText = !stale_ && fits;
  // A long line keeps its moved colours: colouring it on its own at every key would cost what
  // the whole-text run costs.
  QList<Role> shown = wholeText || (fits && text.size() > localColouringLimit)
                          ? roles_.mid(start, text.size())
                          : CodeHighlighter::roles(text, language_);
  qsizetype i = 0;
  while (i < shown.size()) {
    const Role role = shown[i];
    qsizetype end = i + 1;
    while (end < shown.size() && shown[end] == role) ++end;
    setFormat(int(i), int(end - i), formats_[static_cast<int>(role)]);
    i = end;
  }
  setCurrentBlockUserData(new BlockRoles(std::move(shown), wholeText));
}
