#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "documents/DocumentDriver.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageTextExtractor.h"

#include <QCoro/QCoroFuture>
#include <QRegularExpression>
#include <QtConcurrent/qtconcurrenttask.h>

namespace {
// The dictionary answers what the user waits for; the document scan may take longer and yields.
constexpr int dictionaryPriority = 1;
constexpr int documentPriority = 0;

// A lookup ends without a word once its document went, or once a newer define request took over:
// a slow older lookup never replaces the popover the reader asked for since.
QCoro::Task<> lookUpDefinition(QPointer<AppState> state, std::weak_ptr<DocumentDriver> weakDriver, QString term,
                               QString documentId, int pageIndex, QRectF near, quint64 ticket) {
  AppState::DefinitionSources sources = state->definitionSources();
  auto dictionary = sources.dictionary;
  auto dictionaryLookup =
      QtConcurrent::task([dictionary, term] { return dictionary(term); }).withPriority(dictionaryPriority).spawn();
  std::optional<LocalDefinitionLookup::Result> result = co_await dictionaryLookup;
  if (!state || weakDriver.expired() || !state->isLatestDefinition(ticket)) co_return;
  if (!result) {
    auto reading = sources.pageTexts(documentId, weakDriver.lock());
    const std::optional<QStringList> pages = co_await reading;
    if (!state || weakDriver.expired() || !state->isLatestDefinition(ticket)) co_return;
    if (pages) {
      auto document = sources.document;
      const QString text = pages->join(u'\n');
      auto documentLookup = QtConcurrent::task([document, term, text] { return document(term, text); })
                                .withPriority(documentPriority)
                                .spawn();
      result = co_await documentLookup;
      if (!state || !state->isLatestDefinition(ticket)) co_return;
    }
  }
  if (state->documents->currentDocumentId() != documentId) co_return;
  state->statusStore->setCurrent(result ? QStringLiteral("Definition ready")
                                        : QStringLiteral("No local definition found"));
  state->showDefinitionPopover(term, result, near, pageIndex);
}
}  // namespace

AppState::DefinitionSources AppState::definitionSources() const {
  DefinitionSources sources = definitionSources_;
  if (!sources.dictionary) {
    sources.dictionary = [](const QString& term) { return LocalDefinitionLookup::dictionaryDefinition(term); };
  }
  if (!sources.document) sources.document = &LocalDefinitionLookup::documentDefinition;
  if (!sources.pageTexts) {
    sources.pageTexts = [](QString documentId, DocumentDriverPtr driver) {
      return PageTextExtractor::shared().extractPageTexts(std::move(documentId), std::move(driver));
    };
  }
  return sources;
}

QString AppState::definitionTerm(const QString& text) {
  static const QRegularExpression whitespace(QStringLiteral(R"(\s+)"));
  return text.trimmed().replace(whitespace, QStringLiteral(" "));
}

void AppState::defineWord(const QString& text, int pageIndex, const QRectF& near) {
  const QString term = definitionTerm(text);
  const DocumentDriverPtr driver = documents->driver();
  if (term.isEmpty() || !driver) return;
  const QString documentId = documents->currentDocumentId();
  statusStore->setCurrent(QStringLiteral("Looking up “") + term + QStringLiteral("” …"));
  lookUpDefinition(QPointer<AppState>(this), driver, term, documentId, pageIndex, near, takeDefinitionTicket());
}

void AppState::showDefinitionPopover(const QString& term, const std::optional<LocalDefinitionLookup::Result>& result,
                                     const QRectF& near, int pageIndex) {
  if (!definitionPresenter_) return;
  QPointer<AppState> self(this);
  definitionPresenter_(DefinitionPopover{term, result, near, [self, term, pageIndex] {
                                           if (self) self->askAgentToDefine(term, pageIndex);
                                         }});
}

void AppState::askAgentToDefine(const QString& text, int pageIndex) {
  const QString term = definitionTerm(text);
  if (term.isEmpty()) return;
  askAgentAboutPassage(QStringLiteral("Define ") + term + QLatin1Char('.'), term, pageIndex);
}
