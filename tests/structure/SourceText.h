#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reading C++ sources for the structure checks, without a compiler.
namespace SourceText {

// The text with every comment and the inside of every string and character literal (raw strings
// too) replaced by spaces, so positions and line numbers stay where they were.
QString blanked(const QString& text);

// The 1-based line of a position in a text.
int lineAt(const QString& text, qsizetype position);

struct Include {
  int line = 0;
  QString path;  // as written between the quotes
};
// Every `#include "…"` outside comments, in order. Angle-bracket includes are left out.
QList<Include> quotedIncludes(const QString& text);

// Every .h, .cpp and .c file under `root`, as paths relative to it, sorted.
QStringList sourceFiles(const QString& root);

}  // namespace SourceText
