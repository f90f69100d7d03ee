#pragma once

#include "app/views/controls/TarnwickPlainButton.h"
#include "quiz/views/QuizViewEnvironment.h"

#include <QString>
#include <QWidget>

class ActivitySpinner;
class ToneLabel;

// One row of the quiz's controls: a symbol in a 15-wide frame (or a small spinner for the icon
// "progress"), the title and the key that does the same, at least 34 high across the column. The
// primary row lies on the accent with black text; a disabled row is drawn at 40 % opacity.
class QuizControlButton : public TarnwickPlainButton {
  Q_OBJECT
 public:
  static constexpr int minimumRowHeight = 34;
  static constexpr int iconFrame = 15;
  static constexpr double disabledOpacity = 0.4;

  QuizControlButton(const QString& icon, const QString& title, const QString& hint, bool primary,
                    QWidget* parent = nullptr);

  const QString& icon() const { return icon_; }
  const QString& hint() const { return hint_; }
  bool isPrimary() const { return primary_; }
  void setRow(const QString& icon, const QString& title);
  // What the row is painted at now: 1, or 0.4 while disabled.
  double rowOpacity() const { return isEnabled() ? 1.0 : disabledOpacity; }
  // Shown while the icon is "progress".
  ActivitySpinner* spinner() const { return spinner_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  QSize labelSize() const override;
  void paintLabel(QPainter& painter, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void placeSpinner();

  QString icon_;
  QString hint_;
  bool primary_;
  ActivitySpinner* spinner_ = nullptr;
};

// The column of controls beside the question: "CONTROLS", seven buttons for the question (next
// or skip, previous, hint, source, jump, read aloud, copy), a divider, three for the quiz
// (continuous practice, retry, exit), and at the foot the key hint. Each button makes one
// controller call with a fresh runtime; their titles and states follow the store.
class QuizControlsColumn : public QWidget {
  Q_OBJECT
 public:
  static constexpr int columnWidth = 205;

  // Names the rows by what they do.
  enum class Control { next, previous, hint, source, jump, readAloud, copy, continuous, retry, exit };

  explicit QuizControlsColumn(const QuizViewEnvironment& environment, QWidget* parent = nullptr);

  QuizControlButton* button(Control control) const;
  QString footerText() const;

  // "Generating…" while more practice questions are made for the last question; else "Next
  // question" once answered, "Skip question" before.
  static QString nextTitle(const QuizStore& quiz);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void run(Control control);
  void exitQuiz();

  QuizViewEnvironment environment_;
  QList<QuizControlButton*> buttons_;
  ToneLabel* footer_ = nullptr;
};
