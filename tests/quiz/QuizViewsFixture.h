#pragma once

#include "QuizRuntimeFixture.h"
#include "flashcards/FlashcardStore.h"
#include "quiz/views/QuizViewEnvironment.h"
#include "support/ScopedEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>

// The quiz views over the test's own stores and a controller working on them; the viewer records
// where it was sent and the viewport refreshes are counted. Motion is reduced unless a test says
// otherwise, so what a click changes is on screen at once.
class QuizViewsTest : public QuizRuntimeTest {
 protected:
  void SetUp() override {
    QuizRuntimeTest::SetUp();
    env.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("1"));
  }
  void TearDown() override {
    shown.reset();
    QuizRuntimeTest::TearDown();
  }

  QuizViewEnvironment environment() {
    QuizViewEnvironment environment;
    environment.quiz = &quiz;
    environment.ui = &ui;
    environment.flashcards = &flashcards;
    environment.controller = &controller;
    environment.runtime = [this] { return runtime(); };
    environment.refreshViewportStatus = [this] { ++viewportRefreshes; };
    environment.makeFlashcardPanel = [](QWidget* parent, bool) {
      auto* panel = new QWidget(parent);
      panel->setObjectName(QStringLiteral("flashcardPanelStandIn"));
      return panel;
    };
    environment.clock = &clock;
    return environment;
  }

  // Shows `widget` as a window of its own, kept until the test ends.
  template <typename W>
  W& show(W* widget, QSize size = QSize(900, 700)) {
    shown.reset(widget);
    widget->resize(size);
    widget->show();
    QApplication::setActiveWindow(widget);
    QCoreApplication::processEvents();
    return *widget;
  }

  // A quiz of these questions standing on its first, practice off.
  void startQuiz(const QList<QuizQuestionState>& questions) {
    quiz.setQuestions(questions);
    quiz.setIndex(0);
    quiz.setContinuousPracticeEnabled(false);
  }
  static QList<QuizQuestionState> numberedQuestions(int count) {
    QList<QuizQuestionState> questions;
    for (int i = 1; i <= count; ++i) {
      QuizQuestionState question = quizTestQuestion("Question " + QString::number(i) + "?");
      question.id = "q" + QString::number(i);
      question.pageIndex = i;
      question.explanation = "Because " + QString::number(i) + ".";
      question.sourceExcerpt = "Excerpt " + QString::number(i) + ".";
      questions << question;
    }
    return questions;
  }

  // The text of the label named `name` under `parent`.
  static QString textOf(const QObject* parent, const char* name) {
    const QLabel* label = parent ? parent->findChild<QLabel*>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
  }
  static void click(QWidget* button) {
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
  }

  ScopedEnvironment env;
  QuizController controller;
  FlashcardStore flashcards;
  int viewportRefreshes = 0;
  std::unique_ptr<QWidget> shown;
};
