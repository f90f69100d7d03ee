#pragma once

#include "artifacts/records/StudyArtifact.h"
#include "base/Clock.h"
#include "base/Error.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Study artifacts built by the AI provider from a page range. Nothing the provider returns is
// trusted: a reply becomes an artifact only through validatedArtifact(), which keeps the claims
// that quote their own page closely enough. Main thread.
class StudyArtifactController {
 public:
  enum class RequestedKind { flow, comparison, bestSupported };

  // The shape the provider is asked for. Every field is optional: a key that is missing or null
  // is absent, while a value of another JSON type refuses the whole reply.
  struct Envelope {
    struct Step {
      std::optional<QString> label;
      std::optional<QString> detail;
      std::optional<int> page;  // 1-based
      std::optional<QString> evidence;
    };
    struct Cell {
      std::optional<QString> value;
      std::optional<int> page;  // 1-based
      std::optional<QString> evidence;
    };
    struct Row {
      std::optional<QString> attribute;
      std::optional<QList<Cell>> cells;
    };

    std::optional<QString> title;
    std::optional<QString> kind;
    std::optional<QList<Step>> steps;
    std::optional<QStringList> items;
    std::optional<QList<Row>> rows;

    static Result<Envelope> decode(const QJsonObject& json);
  };

  explicit StudyArtifactController(Clock& clock = Clock::shared());

  // The artifact the reply supports over pages pageStart...pageEnd (1-based, inclusive), or
  // none: steps and rows that fail their checks are dropped, unsupported cells become
  // "Not stated", and a flow needs 2 kept steps, a comparison 2 items and 2 kept rows.
  // `pageTexts` maps a 1-based page to its trimmed text.
  std::optional<StudyArtifact> validatedArtifact(const QString& reply, RequestedKind requestedKind, int pageStart,
                                                 int pageEnd, const QHash<int, QString>& pageTexts,
                                                 const QString& documentID, const QString& documentTitle) const;

  // The first complete JSON object in text that may carry prose or fences around it, as UTF-8.
  static std::optional<QByteArray> extractJSONObject(const QString& text);
  // Whether the excerpt (of more than 2 words) is found on its page inside the range: contained
  // after normalising, or at least 85% of its words (repeats counted) among the page's words.
  static bool evidenceSupported(const QString& excerpt, int page, int pageStart, int pageEnd,
                                const QHash<int, QString>& pageTexts);
  // Lower-cased words of letters, marks and digits joined by single spaces: "Don't" is "don t".
  static QString normalizedForMatching(const QString& text);

 private:
  Clock& clock_;
};
