#pragma once

#include <QString>

// What the local question builders share of a question's texts.

// Trimmed; a text of 181 characters or more keeps its first 177 and "...", giving 180.
QString shortenedQuizText(const QString& text);

// A fresh question id: a new UUID in its upper-case string form, without braces.
QString newQuizQuestionId();

// A code line without its leading and trailing spaces and tabs (other white space stays).
QString trimmedOfSpacesAndTabs(const QString& line);
