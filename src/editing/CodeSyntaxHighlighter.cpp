#include "editing/CodeSyntaxHighlighter.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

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
  connect(document, &QTextDocument::contentsChange, this, [this](int, int, int) { noteEdit(); });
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

void CodeSyntaxHighlighter::noteEdit() {
  if (!applying_) stale_ = true;
}

void CodeSyntaxHighlighter::contentsChanged() {
  if (applying_) return;
  if (!defersNextRun()) return recolourNow();
  deferredRun_.schedule();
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
    const bool current = shown && shown->wholeText && shown->roles.size() == length &&
                         start + length <= roles_.size() &&
                         std::equal(shown->roles.cbegin(), shown->roles.cend(), roles_.cbegin() + start);
    if (!current) rehighlightBlock(block);
  }
  applying_ = wasApplying;
}

void CodeSyntaxHighlighter::highlightBlock(const QString& text) {
  // The relayout of an edited block comes before the edit's own notice: colour it now unless
  // the whole-text run waits for the event loop.
  if (stale_ && !defersNextRun()) computeRoles();
  const qsizetype start = currentBlock().position();
  const bool wholeText = !stale_ && start + text.size() <= roles_.size();
  QList<Role> shown = wholeText ? roles_.mid(start, text.size()) : CodeHighlighter::roles(text, language_);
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
