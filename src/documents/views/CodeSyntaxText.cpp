/*
 * Turns source code into escaped, coloured HTML and shows it in a wrapping label. richText()
 * normalises the line ends, asks the highlighter for one role per character and passes both to
 * colouredSpans(), which merges neighbours of equal role. The label keeps the source and language
 * so that it can build the markup afresh when the palette or style changes.
 */
#include "documents/views/CodeSyntaxText.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "documents/CodeDriver.h"

#include <QEvent>

// Walks the text in runs of equal role. For "int x", with one coloured role on the first three
// characters and base on the rest, it gives a span around "int" followed by a bare " x".
// Characters beyond the end of the role list count as base, so a short list is accepted.
QString CodeSyntaxText::colouredSpans(const QString& text, const QList<CodeHighlighter::Role>& roles) {
  const Appearance appearance = Palette::appearance();
  QString html;
  qsizetype i = 0;
  while (i < text.size()) {
    const CodeHighlighter::Role role = i < roles.size() ? roles[i] : CodeHighlighter::Role::base;
    qsizetype end = i + 1;
    while (end < text.size() && (end < roles.size() ? roles[end] : CodeHighlighter::Role::base) == role) ++end;
    // Escaping comes after the cut because roles are indexed by raw character: "<" grows to
    // "&lt;", which would shift every later index.
    const QString escaped = text.mid(i, end - i).toHtmlEscaped();
    if (role == CodeHighlighter::Role::base) {
      html += escaped;
    } else {
      const QString colour = CodeHighlighter::color(role).resolve(appearance).name();
      html += QStringLiteral("<span style=\"color: %1;\">").arg(colour) + escaped + QStringLiteral("</span>");
    }
    i = end;
  }
  return html;
}

QString CodeSyntaxText::richText(const QString& source, const QString& language) {
  // The roles must be computed from this rejoined text, not from the source, or their positions
  // could differ from the characters they colour.
  const QString text = CodeDriver::splitLines(source).join(QLatin1Char('\n'));
  return QStringLiteral("<pre style=\"white-space: pre-wrap; margin: 0; color: %1;\">")
             .arg(CodeHighlighter::color(CodeHighlighter::Role::base).current().name()) +
         colouredSpans(text, CodeHighlighter::roles(text, language)) + QStringLiteral("</pre>");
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
