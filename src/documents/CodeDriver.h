#pragma once

#include "base/Error.h"
#include "documents/CodeLanguages.h"
#include "documents/WebTextDriver.h"

#include <QSet>

// One blank of a code-recall question: a line to recall and the lines around it.
struct CodeRecallCandidate {
  int lineNumber = 0;       // 1-based
  QStringList promptLines;  // the window, the blanked line shown as its indentation + the marker
  QString answer;           // the line exactly as in the file

  bool operator==(const CodeRecallCandidate&) const = default;
};

// A source file shown as numbered, coloured lines; each logical page holds 80 lines.
class CodeDriver : public WebTextDriver {
 public:
  static constexpr int kLinesPerPage = 80;
  // Stands in for the blanked line of a recall prompt.
  static QString missingLineMarker() { return QStringLiteral("\u27EA MISSING LINE \u27EB"); }

  struct Source {
    QString text;
    QString title;
    QString extension;  // picks the language
    QUrl baseURL;
    std::optional<QUrl> sourceFile;
  };

  explicit CodeDriver(const Source& source);

  // A file with one of the code extensions; the title is the file name with its extension.
  static Result<DocumentDriverPtr> openFile(const QString& path);

  static const QSet<QString>& codeFileExtensions() { return CodeLanguages::codeFileExtensions(); }
  static const QSet<QString>& supportedExtensions() { return CodeLanguages::supportedExtensions(); }
  static QString languageName(const QString& extension) { return CodeLanguages::languageName(extension); }

  // The lines of a text as the code view and the code editor count them: LF, CR LF and a
  // lone CR each end a line, and a final line end starts no further line. An empty text has
  // no lines.
  static QStringList splitLines(const QString& text);

  QString language() const { return language_; }
  const QStringList& lines() const { return lines_; }

  // Up to max(limit, 1) lines worth recalling from the pages in range, in line order, evenly
  // spread when there are more; none for a file of fewer than 3 lines.
  QList<CodeRecallCandidate> codeRecallCandidates(int limit, int firstPageIndex, int lastPageIndex) const;

 private:
  CodeDriver(const Source& source, QStringList lines);

  QString language_;
  QStringList lines_;
};
