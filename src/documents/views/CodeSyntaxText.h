#pragma once

#include "documents/CodeHighlighter.h"

#include <QLabel>

// A piece of code in a monospaced font at a given size, coloured like the code view, aligned
// to the leading edge and wrapped. Used for the options of code-recall questions.
class CodeSyntaxText : public QLabel {
  Q_OBJECT

 public:
  // An empty language name colours with the shared keyword list and "//" comments.
  CodeSyntaxText(const QString& source, double size, const QString& language = QString(), QWidget* parent = nullptr);

  const QString& source() const { return source_; }

  // The rich text shown for a source in the current appearance.
  static QString richText(const QString& source, const QString& language);
  // Escaped text with each coloured run in a span of its colour in the current appearance.
  static QString colouredSpans(const QString& text, const QList<CodeHighlighter::Role>& roles);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  QString source_;
  QString language_;
};
