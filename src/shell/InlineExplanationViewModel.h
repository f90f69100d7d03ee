#pragma once

#include "base/Store.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// What the explanation card shows: the text received so far (with its "==marked==" runs),
// whether more is arriving, and whether it is complete (which offers the follow-ups).
class InlineExplanationViewModel : public Store {
  Q_OBJECT
 public:
  using Store::Store;

  const QString& rawText() const { return rawText_; }
  void setRawText(const QString& text) { assign(rawText_, text); }
  bool isStreaming() const { return isStreaming_; }
  void setStreaming(bool streaming) { assign(isStreaming_, streaming); }
  bool isDone() const { return isDone_; }
  void setDone(bool done) { assign(isDone_, done); }

 private:
  QString rawText_;
  bool isStreaming_ = false;
  bool isDone_ = false;
};

// One stretch of the card's text: plain, or a highlight in one of the three colour pairs.
struct ExplanationRun {
  QString text;
  std::optional<int> pair;
  friend bool operator==(const ExplanationRun&, const ExplanationRun&) = default;
};

namespace InlineExplanation {
struct HighlightColors {
  QColor background;
  QColor foreground;
};
// Pair i modulo 3.
HighlightColors highlightColors(int pair);

// The text split at every "==run==" (one or more characters, none of them "="): the runs lose
// their marks and take the colour pairs in turn; everything else stays as written.
QList<ExplanationRun> highlightedText(const QString& text);

// The raw text, with " ▌" after it while streaming, split into runs.
QList<ExplanationRun> displayText(const InlineExplanationViewModel& model);

struct FollowUp {
  QString label;
  QString symbol;
  QString prompt;
};
const QList<FollowUp>& followUps();
}  // namespace InlineExplanation
