#include "documents/views/CodeSyntaxText.h"

#include "app/FontToken.h"
#include "app/Palette.h"
#include "documents/CodeHighlighter.h"
#include "documents/CodeDriver.h"

#include <QEvent>

QString CodeSyntaxText::richText(const QString& source, const QString& language) {
  const Appearance appearance = Palette::appearance();
  const QStringList lines = CodeDriver::splitLines(source);
  const QString text = lines.join(QLatin1Char('\n'));
  const QList<CodeHighlighter::Role> roles = CodeHighlighter::roles(text, language);
  QString html = QStringLiteral("<pre style=\"white-space: pre-wrap; margin: 0; color: %1;\">")
                     .arg(CodeHighlighter::color(CodeHighlighter::Role::base).resolve(appearance).name());
  qsizetype i = 0;
  while (i < text.size()) {
    const CodeHighlighter::Role role = roles[i];
    qsizetype end = i + 1;
    while (end < text.size() && roles[end] == role) ++end;
    const QString escaped = text.mid(i, end - i).toHtmlEscaped();
    if (role == CodeHighlighter::Role::base) {
      html += escaped;
    } else {
      html += QStringLiteral("<span style=\"color: %1;\">").arg(CodeHighlighter::color(role).resolve(appearance).name()) +
              escaped + QStringLiteral("</span>");
    }
    i = end;
  }
  return html + QStringLiteral("</pre>");
}

CodeSyntaxText::CodeSyntaxText(const QString& source, double size, const QString& language, QWidget* parent)
    : QLabel(parent), source_(source), language_(language) {
  setFont(FontToken::make(size, QFont::Normal, FontToken::Design::monospaced));
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setAlignment(Qt::AlignLeading | Qt::AlignTop);
  render();
}

void CodeSyntaxText::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // The theme repaints every widget when the appearance switches; pick up the new colours.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) render();
}

void CodeSyntaxText::render() {
  const QString html = richText(source_, language_);
  if (html != text()) setText(html);
}
