#pragma once

#include <QLabel>

// The prompt of a code-recall question: the code lines around the line to recall, in a
// monospaced font, with the missing line drawn as a highlighted marker.
class CodeRecallPromptView : public QLabel {
  Q_OBJECT

 public:
  // The question's prompt as stored: the fixed question, a blank line, then the code lines.
  // Compact uses a smaller font and padding (11 against 13).
  CodeRecallPromptView(const QString& prompt, bool compact, QWidget* parent = nullptr);

  static QString questionText() { return QStringLiteral("Which line correctly fills the blank?\n\n"); }
  // The code lines of a prompt: what follows the question text; the whole prompt when it
  // does not start with it.
  static QStringList promptLines(const QString& prompt);
  // The rich text shown for the lines in the current appearance.
  static QString richText(const QStringList& lines);

  const QStringList& lines() const { return lines_; }
  bool isCompact() const { return compact_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  QStringList lines_;
  bool compact_ = false;
};
