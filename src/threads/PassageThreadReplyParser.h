#pragma once

#include "assistant/records/PassageThreadReply.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads a model's thread reply (a JSON array of steps) into steps grounded in the text the
// request was sent with, and stores and reads those steps as a comment's citations_json.
//
// A reply is read element by element: an element that does not decode is skipped, never the
// reply. Quotes and annotations are grounded with bestGroundingSentence, so a kept citation's
// matchedQuote is always a sentence of the grounding text; a quote that grounds nowhere is
// dropped with no word. The grounding text is split into sentences once per reply. Pure; any
// thread.
namespace PassageThreadReplyParser {

// The grounded steps in reply order; empty when the text is not a JSON array, or when nothing in
// it could be read as a step or found under a "text" key.
QList<PassageThreadReplyStep> parseSteps(const QString& stepsJSON, const QString& groundingText);

// The steps as citations_json: a compact array of {"text", "relevance" when there is one,
// "annotations" always, "citation" when there is one: {"quote", "matchedQuote", "page",
// "matchConfidence"}}. None when a step cannot be written (a confidence JSON cannot hold).
std::optional<QString> encodeStoredSteps(const QList<PassageThreadReplyStep>& steps);
// Stored steps read back, all or nothing: any element or citation that is not whole gives none.
// Every read gives new ids and no offsets.
std::optional<QList<PassageThreadReplyStep>> decodeStoredSteps(const QString& citationsJSON);

// The number a cited page text starts with: the first run of number characters, read when it is
// ASCII digits that fit 64 bits ("p. 12" and "12-14" give 12; "xii" and "Ⅻ" none).
std::optional<qint64> leadingPageNumber(const QString& text);
// The trimmed, non-empty strings under "text" keys anywhere in a value: an object's own "text"
// first (never searched further), then its other members in key order; arrays in order.
QStringList collectTextFields(const QJsonValue& value);

}  // namespace PassageThreadReplyParser
