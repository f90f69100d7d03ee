#pragma once

#include "quiz/engine/QuizSourcesDraft.h"
#include "quiz/records/QuizContentSource.h"
#include "quiz/views/QuizViewEnvironment.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TarnwickPlainButton;

// The quiz's sources and generator, edited before a new quiz starts: a 390-wide popup under the
// header's "Sources" button. It covers the view it opens over, so a press anywhere outside its
// panel closes it as "Cancel" does. Opening loads the draft from the quiz; the toggles, the page
// range and the generator change only the draft; "Apply and regenerate" (which needs a source)
// closes it and runs the quiz command the draft makes. Main thread only.
class QuizSourcesPicker : public QWidget {
  Q_OBJECT
 public:
  static constexpr int panelWidth = 390;
  // Items listed under "CURRENTLY INCLUDED", at most.
  static constexpr int includedItemLimit = 6;

  // Hidden until open(); covers `parent`.
  explicit QuizSourcesPicker(const QuizViewEnvironment& environment, QWidget* parent);

  // Loads the draft from the quiz and shows the panel with its top centre at `anchor` (in the
  // parent's coordinates), kept inside the parent.
  void open(const QPoint& anchor);
  // Closes without applying; the draft stays as edited until the next opening.
  void cancel();
  void apply();

  const QuizSourcesDraft& draft() const { return draft_; }
  QWidget* panel() const { return panel_; }
  QCheckBox* sourceToggle(QuizContentSource source) const { return toggles_.value(source); }
  QLineEdit* rangeField() const { return range_; }
  // "auto", "local" or "llm".
  QAbstractButton* generatorButton(const QString& generator) const { return generators_.value(generator); }
  TarnwickPlainButton* cancelButton() const { return cancel_; }
  QPushButton* applyButton() const { return apply_; }
  // The lines under "CURRENTLY INCLUDED" as shown.
  QStringList includedLines() const;

  // The title and subtitle of each source's row.
  static QString sourceTitle(QuizContentSource source);
  static QString sourceSubtitle(QuizContentSource source);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* buildPanel();
  // Shows the draft in the controls.
  void showDraft();
  void refreshIncluded();
  void refreshStyle();
  void place();

  QuizViewEnvironment environment_;
  QuizSourcesDraft draft_;
  QPoint anchor_;
  QWidget* panel_ = nullptr;
  QHash<QuizContentSource, QCheckBox*> toggles_;
  QLineEdit* range_ = nullptr;
  QHash<QString, QAbstractButton*> generators_;
  QWidget* included_ = nullptr;
  QVBoxLayout* includedLines_ = nullptr;
  TarnwickPlainButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
};
