#pragma once

#include "assistant/views/panel/AgentPanelView.h"
#include "base/NextTurn.h"
#include "quiz/records/PersistedQuizSession.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ClampedTextLabel;
class ElidedLabel;
class PlainContentButton;
class QVBoxLayout;
class QuizPanelCard;
class ToneLabel;

// The study panel's quiz section: the header (the quiz's title with the expand and report buttons
// while a quiz is loaded, else "QUIZ" and the range), the context and sources lines and the
// question card while a quiz is loaded, else the start card and the open document's recent stored
// quizzes. It keeps no state of its own: on the turn after a change of what it shows (once for a
// burst of store changes) it is drawn again from the quiz, document and settings stores. Every
// control makes one controller call with a fresh runtime, or writes the UI store.
class QuizPanelSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int recentLimit = 8;

  explicit QuizPanelSection(const StudyPanelEnvironment& environment, QWidget* parent = nullptr);

  // "4/10": answered of the session's questions.
  static QString progressText(const PersistedQuizSession& session);
  // "67%" for a finished session with a score (rounded, halves away from zero); none otherwise.
  static std::optional<QString> scoreText(const PersistedQuizSession& session);

  // The parts as drawn now; null when not shown.
  ElidedLabel* titleLabel() const { return title_; }
  PlainContentButton* expandButton() const { return expand_; }
  PlainContentButton* reportButton() const { return report_; }
  ToneLabel* rangeLabel() const { return range_; }
  ToneLabel* contextLine() const { return context_; }
  ClampedTextLabel* sourcesLine() const { return sources_; }
  QWidget* startCard() const { return startCard_; }
  PlainContentButton* generateButton() const { return generate_; }
  QWidget* recentDivider() const { return divider_; }
  PlainContentButton* clearStoredButton() const { return clear_; }
  const QList<PlainContentButton*>& recentRows() const { return rows_; }
  QuizPanelCard* questionCard() const { return card_; }

 private:
  void scheduleRefresh();
  void refresh();
  QString signature() const;
  void build();
  QWidget* header(bool loaded);
  QWidget* makeStartCard();
  void addRecentList(QVBoxLayout* column);
  PlainContentButton* recentRow(const PersistedQuizSession& session, QWidget* parent);
  QuizRuntime runtime() const { return environment_.quiz.runtime(); }

  StudyPanelEnvironment environment_;
  QVBoxLayout* layout_ = nullptr;
  QPointer<QWidget> body_;
  QString drawn_;
  // On a later turn: the control whose press changed the store has returned by then.
  NextTurnCall refreshCall_{this, [this] { refresh(); }};
  ElidedLabel* title_ = nullptr;
  PlainContentButton* expand_ = nullptr;
  PlainContentButton* report_ = nullptr;
  ToneLabel* range_ = nullptr;
  ToneLabel* context_ = nullptr;
  ClampedTextLabel* sources_ = nullptr;
  QWidget* startCard_ = nullptr;
  PlainContentButton* generate_ = nullptr;
  QWidget* divider_ = nullptr;
  PlainContentButton* clear_ = nullptr;
  QList<PlainContentButton*> rows_;
  QuizPanelCard* card_ = nullptr;
};
