/*
 * Shows a code-recall prompt as a one-column HTML table inside a rich-text label. The constructor
 * strips the fixed question once and keeps only the code lines; render() builds the table from
 * them again after a palette or style change, because the colours are written into the markup as
 * literal values. The line holding the missing-line marker gets a tinted cell, and the other lines
 * go through the syntax colouring.
 */
#include "documents/views/CodeRecallPromptView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "documents/CodeDriver.h"
#include "documents/CodeHighlighter.h"
#include "documents/views/CodeSyntaxText.h"

#include <QEvent>

namespace {
// QColor::name() leaves out the alpha, so a translucent colour is spelled out here, with alpha as
// a fraction such as 0.18.
QString rgba(const QColor& color, double alpha) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}
}  // namespace

QStringList CodeRecallPromptView::promptLines(const QString& prompt) {
  // The question text ends in two newlines, so cutting by its full length starts right at the
  // first code line and leaves no blank row on top.
  const QString code = prompt.startsWith(questionText()) ? prompt.mid(questionText().size()) : prompt;
  return CodeDriver::splitLines(code);
}

QString CodeRecallPromptView::richText(const QStringList& lines) {
  const Appearance appearance = Palette::appearance();
  const QString marker = CodeDriver::missingLineMarker();
  QString html = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"1\" style=\"color: %1;\">")
                     .arg(CodeHighlighter::color(CodeHighlighter::Role::base).resolve(appearance).name());
  for (const QString& line : lines) {
    // Each line is coloured on its own: a prompt is a window cut out of a file, so a rule
    // that reads across lines would read across the cut.
    const bool missing = line.contains(marker);
    // Each branch escapes exactly once: colouredSpans() escapes its own text, while the marker
    // line is escaped here and takes its single colour from the cell.
    const QString content =
        missing ? line.toHtmlEscaped() : CodeSyntaxText::colouredSpans(line, CodeHighlighter::roles(line, QString()));
    QString cell = QStringLiteral("<td style=\"white-space: pre-wrap;\">");
    if (missing) {
      cell = QStringLiteral("<td style=\"white-space: pre-wrap; background-color: %1; color: %2;\">")
                 .arg(rgba(Palette::accent(), 0.18), Palette::accent().name());
    }
    // A blank code line gets a non-breaking space, since a cell with no content could collapse and
    // the gap in the code would be lost.
    html += QStringLiteral("<tr>") + cell + (content.isEmpty() ? QStringLiteral("&nbsp;") : content) +
            QStringLiteral("</td></tr>");
  }
  return html + QStringLiteral("</table>");
}

CodeRecallPromptView::CodeRecallPromptView(const QString& prompt, bool compact, QWidget* parent)
    : QLabel(parent), lines_(promptLines(prompt)), compact_(compact) {
  setFont(FontToken::make(compact ? 11 : 13, QFont::Normal, FontToken::Design::monospaced));
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setAlignment(Qt::AlignLeading | Qt::AlignTop);
  const int padding = compact ? 6 : 10;
  setContentsMargins(padding, padding, padding, padding);
  render();
}

void CodeRecallPromptView::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) render();
}

void CodeRecallPromptView::render() {
  const QString html = richText(lines_);
  // text() gives back the markup set last, so a change event that alters no colour causes no new
  // layout.
  if (html != text()) setText(html);
}
