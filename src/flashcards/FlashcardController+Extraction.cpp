#include "ai/AgentClient.h"
#include "ai/GeminiRecords.h"
#include "ai/ProviderRequests.h"
#include "flashcards/CardEnvelope.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "persistence/Database.h"
#include "platform/language/Characters.h"
#include "platform/net/HttpClient.h"

#include <QUuid>

// Line 1 has an en dash, line 4 an em dash; the page text follows the last line feed directly.
const QString FlashcardController::extractionPrompt = QStringLiteral(
    "Extract 3\u20135 atomic flashcards from the following text.\n"
    "\n"
    "Rules:\n"
    "- One fact, definition, or concept per card \u2014 never compound questions.\n"
    "- The front must be self-contained and answerable without access to the book.\n"
    "- Prefer definitions (\"What is X?\"), relationships (\"How does X relate to Y?\"), and reasoning (\"Why does X "
    "occur?\").\n"
    "- Avoid surface facts, page references, author names, and chapter titles.\n"
    "- Return ONLY valid JSON with no markdown fencing.\n"
    "\n"
    "Required shape: {\"cards\": [{\"front\": \"...\", \"back\": \"...\"}, ...]}\n"
    "\n"
    "Text:\n");

QCoro::Task<> FlashcardController::onPageRead(int pageIndex, FlashcardRuntime runtime) {
  const QString docId = runtime.currentDocumentId();
  if (docId.isEmpty()) co_return;
  const QString key = pageKey(docId, pageIndex);
  if (extractedPageKeys_.contains(key)) co_return;
  if (!runtime.database) co_return;
  if (runtime.database->hasFlashcard(docId, pageIndex)) {
    extractedPageKeys_.insert(key);
    co_return;
  }
  // From here on the page is not asked for again in this run, whatever the request does.
  extractedPageKeys_.insert(key);

  const DocumentDriverPtr driver = runtime.documentDriver();
  if (!driver) co_return;
  const QString text = driver->text(pageIndex, pageIndex).trimmed();
  if (Characters::count(text) < minimumPageCharacters) co_return;
  const QString apiKey = runtime.resolvedAPIKey();
  if (apiKey.isEmpty() || !runtime.http) co_return;
  // Fixed before the request: cards belong to the page's document even if the reader switches.
  const QString docTitle = runtime.currentDocumentTitle();
  const QString docSource = runtime.currentDocumentSource();
  const QString model = runtime.geminiModel();

  // Nothing of this controller is touched after the request: only the runtime's guarded pointers.
  auto generating = generateCards(runtime.http, text, pageIndex, docId, docTitle, docSource, apiKey, model);
  const Result<QList<Flashcard>> cards = co_await generating;
  if (!cards || cards->isEmpty() || !runtime.database) co_return;
  for (const Flashcard& card : *cards) runtime.database->insertFlashcard(card);
  if (runtime.flashcards) refreshCounts(*runtime.flashcards, *runtime.database);
}

QCoro::Task<Result<QList<Flashcard>>> FlashcardController::generateCards(QPointer<HttpClient> http, QString text,
                                                                         int pageIndex, QString docId, QString docTitle,
                                                                         QString docSource, QString apiKey,
                                                                         QString model) {
  if (!http) co_return fail(QStringLiteral("No HTTP client to send the request"));
  GeminiRequest body;
  body.contents = {GeminiRequest::textContent(extractionPrompt + Characters::leading(text, maximumPageCharacters))};
  body.generationConfig = GeminiRequest::Config{QStringLiteral("application/json")};
  const std::optional<HttpRequest> request = ProviderRequests::geminiGenerateContent(apiKey, model, body.encode());
  if (!request) co_return fail(QStringLiteral("Invalid Gemini endpoint."));

  Clock& clock = clock_;
  auto sending = http->send(*request);
  const Result<HttpResponse> response = co_await sending;
  if (!response) co_return std::unexpected(response.error());
  // Whatever the status, the body decides: an error object without candidates simply has no cards.
  const Result<GeminiResponse> reply = GeminiResponse::decode(response->body);
  if (!reply) co_return std::unexpected(reply.error());
  QString replyText;
  for (const GeminiResponse::Part& part : reply->firstCandidateParts()) {
    if (part.text) replyText += *part.text;
  }
  co_return cardsFromText(replyText, pageIndex, docId, docTitle, docSource, clock.wallNow());
}

std::optional<QByteArray> FlashcardController::jsonPayload(const QString& text) {
  return AgentReplyDecoding::jsonData(text);
}

QList<Flashcard> FlashcardController::cardsFromText(const QString& text, int pageIndex, const QString& docId,
                                                    const QString& docTitle, const QString& docSource,
                                                    const QDateTime& now) {
  const std::optional<QByteArray> payload = jsonPayload(text);
  if (!payload) return {};
  const Result<CardEnvelope> envelope = CardEnvelope::decode(*payload);
  if (!envelope || !envelope->cards) return {};
  QList<Flashcard> cards;
  for (const CardEnvelope::Item& item : *envelope->cards) {
    const QString front = item.front.value_or(QString()).trimmed();
    const QString back = item.back.value_or(QString()).trimmed();
    if (front.isEmpty() || back.isEmpty()) continue;
    Flashcard card;
    card.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    card.docId = docId;
    card.docTitle = docTitle;
    card.docSource = docSource;
    card.pageIndex = pageIndex;
    card.front = front;
    card.back = back;
    card.createdAt = now;
    card.nextReviewAt = now;
    cards.append(card);
  }
  return cards;
}
