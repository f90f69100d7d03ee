#pragma once

#include "assistant/records/PassageThreadReply.h"
#include "base/Clock.h"
#include "threads/records/PassageThread.h"
#include "threads/records/PassageThreadComment.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AppState;
class QLabel;

// How a thread's comments read in its card: the reader's notes, the model's replies (steps, a
// study graph, the citation carousel and "Speak"), failed replies with "Retry", and quiz notes
// that open their quiz. The payloads are read from the stored comment each time a row is made;
// one that does not read gives the plain form of its row.
namespace ThreadConversation {

enum class RowKind { note, reply, error, quiz };
// "agent", "agent-error" and "quiz-action"; anything else is the reader's note.
RowKind rowKind(const QString& authorKind);
// A reply's text: its stored steps joined by a blank line, else the comment's own text.
QString replyText(const PassageThreadComment& comment);
// The stored steps that cite a passage, in order.
QList<PassageThreadReplyStep> citedSteps(const PassageThreadComment& comment);
// Seconds since 2001-01-01 UTC, the time base the thinking indicator's pulse runs on.
double referenceSeconds(const QDateTime& instant);
// What the indicator says at `t`: each of three phrases for 2.5 s in turn.
QString thinkingPhrase(double t);
// The opacity of dot 0, 1 or 2 at `t`: between 0.35 and 1, each a little behind the one before.
double dotOpacity(double t, int dot);

// What a row calls; the card gives them.
struct RowContext {
  QPointer<AppState> state;
  PassageThread thread;
  bool expanded = false;
  // The text around the thread's page a retried question is sent with.
  std::function<QString()> documentContext;
  Clock* clock = nullptr;
};

// The row of one comment, named "threadRow" with its comment's id in the property "commentId".
QWidget* makeRow(const RowContext& context, const PassageThreadComment& comment, QWidget* parent);

}  // namespace ThreadConversation

// Three pulsing dots and a changing phrase while the model writes a reply, redrawn every 0.4 s
// from the clock.
class QVariantAnimation;

class ThreadThinkingIndicator : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds tick{400};
  static constexpr int dotSize = 4;
  // A new phrase fades in over the old one.
  static constexpr std::chrono::milliseconds phraseFade{350};

  explicit ThreadThinkingIndicator(Clock& clock, QWidget* parent = nullptr);

  // What it shows now.
  QString phrase() const;
  QList<double> opacities() const;
  // The phrase on screen, and while a new one fades in, the one fading out and how far the new one
  // has come (0 to 1; 1 when no fade is under way).
  const QString& shownPhrase() const { return shownPhrase_; }
  const QString& fadingPhrase() const { return fadingPhrase_; }
  double phraseOpacity() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  double now() const;
  // At each tick: the phrase of the moment, faded in when it is a new one.
  void followPhrase(bool fade);

  Clock& clock_;
  std::unique_ptr<Clock::RepeatingTimer> timer_;
  QString shownPhrase_;
  QString fadingPhrase_;
  QVariantAnimation* fade_ = nullptr;
};
