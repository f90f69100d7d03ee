#pragma once

#include <QSet>
#include <QString>

// The source-code file types that open in the code view, and the language names shown
// for them.
namespace CodeLanguages {

// The lower-case extensions that open as code ("c", "cpp", "py", "rs", "yaml", ...).
const QSet<QString>& codeFileExtensions();
// The same set under the name the opening code uses.
inline const QSet<QString>& supportedExtensions() { return codeFileExtensions(); }

// Membership, compared lower-cased.
bool isCodeExtension(const QString& extension);

// "py" → "Python", "js"/"jsx" → "JavaScript", ...; any other extension in upper case.
QString languageName(const QString& extension);

}  // namespace CodeLanguages
