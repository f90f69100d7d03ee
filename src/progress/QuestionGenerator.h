#pragma once

#include "platform/net/HttpClient.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class LocalModel;

// A question the on-device model wrote about a page, with the page's sentence it rests on.
struct GeneratedChip {
  QString title;      // 8 to 120 characters, ending in "?"
  QString grounding;  // the best matching sentence of the page, cut to 130 and "…"; "" for none

  bool operator==(const GeneratedChip&) const = default;
};

// Two or three short reader's questions about a page from the on-device model. Holds no state:
// every call stands alone, so calls for different pages may overlap. Any thread.
class QuestionGenerator {
 public:
  explicit QuestionGenerator(LocalModel& model) : model_(model) {}

  // None when the model is unavailable, fails, or gives fewer than two usable questions; each
  // case prints one "[QuestionGenerator]" line. `page` is only for the lines. A cancelled call
  // ends the model's work at once and gives none.
  QCoro::Task<std::optional<QList<GeneratedChip>>> generate(QString pageText, QString previousPageText, int page,
                                                            QPointer<HttpCancellation> cancellation = {});

  // The model's prompt: the previous page (cut to 400) when there is one, the page (cut to 700),
  // and the rules of the questions.
  static QString prompt(const QString& pageText, const QString& previousPageText);
  // A text within `limit` characters as it is; a longer one cut there, its last word piece
  // dropped and "…" added.
  static QString shortened(const QString& text, qsizetype limit);
  // The usable questions of a reply, in order.
  static QStringList questions(const QString& response);

 private:
  LocalModel& model_;
};
