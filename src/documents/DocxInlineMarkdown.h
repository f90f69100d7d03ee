#pragma once

#include <QList>
#include <QString>

// How a stretch of a Word paragraph's text is set.
struct DocxTextFormat {
  enum class Position { baseline, superscript, subscript };
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool underline = false;
  bool code = false;
  Position position = Position::baseline;

  bool operator==(const DocxTextFormat&) const = default;
};

// One piece of a paragraph's inline content, in order.
struct DocxInline {
  enum class Kind {
    text,       // escaped as it is written
    lineBreak,  // a hard line break
    // Markdown written as it stands:
    picture,
    noteMark,
    anchor,  // a bookmark's element
  };
  Kind kind = Kind::text;
  QString text;
  DocxTextFormat format;
  QString link;  // the hyperlink's address, empty outside one
};

namespace DocxInlineMarkdown {

// Text with every character Markdown (and the reader's math) would read as syntax escaped.
QString escape(const QString& text);
// A code span that shows `text` exactly, whatever backticks and spaces it holds.
QString codeSpan(const QString& text);
// A link or picture address as a Markdown destination.
QString destination(const QString& address);

// The pieces as inline Markdown. Hyperlinks are outermost, then strikethrough, bold, italic,
// underline, superscript, subscript and code; each stretch is marked once, with the spaces at
// its edges left outside. Strikethrough, bold and italic take their Markdown markers where
// those read unambiguously (the stretch starts and ends with a letter or digit and is not glued
// to a word), and the equivalent HTML elements otherwise; underline, superscript and subscript
// are always `<u>`, `<sup>` and `<sub>`. `lineBreak` is written for each hard break.
QString write(const QList<DocxInline>& pieces, const QString& lineBreak);

}  // namespace DocxInlineMarkdown
