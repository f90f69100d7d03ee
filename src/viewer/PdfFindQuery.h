#pragma once

#include <QString>
#include <QStringList>

// How a find query becomes the terms a PDF is searched for, one after the other.
namespace PdfFindQuery {

// The words that alone find too much (compared in lower case).
const QStringList& stopWords();

// The terms of a trimmed query: its quoted phrases (trimmed, in order), then its other words
// (split at everything that is neither a letter nor a number; a word needs two characters
// unless it is one digit; stop words go unless nothing else is left), each kept once whatever
// its case. The whole query when nothing is left.
QStringList terms(const QString& query);

}  // namespace PdfFindQuery
