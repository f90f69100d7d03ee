#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class WordNet;

// Definitions found without the assistant: WordNet's glosses first, then the open document's own
// text, where authors define a term at the start of a line or in a sentence. Stateless, so any
// thread may call it.
namespace LocalDefinitionLookup {

struct Result {
  QString term;        // the form that produced the definition
  QString definition;  // trimmed, never empty
  QString source;      // "Dictionary" or "Document"
  friend bool operator==(const Result&, const Result&) = default;
};

// The forms to look up, in order, at most six: the term trimmed of symbols at both ends, its lower
// case, its capitalised form, then three plural endings removed ("ies" → "y", "es", "s").
QStringList candidateTerms(const QString& term);

// The first candidate form WordNet has an entry for, exactly as spelled; its definition is one line
// per sense, "<word class>. <gloss>". None when WordNet is not installed or knows no form.
std::optional<Result> dictionaryDefinition(const QString& term);
std::optional<Result> dictionaryDefinition(const QString& term, const WordNet& wordNet);

// The first candidate form the document defines (see firstDocumentMatch).
std::optional<Result> documentDefinition(const QString& term, const QString& text);

// The definition of one form in `text`: a line "#form: …" or "form – …", or a sentence "form is …"
// (also "are", "refers to", "means", "denotes"), whitespace runs collapsed; the first non-empty.
std::optional<QString> firstDocumentMatch(const QString& form, const QString& text);

}  // namespace LocalDefinitionLookup
