#pragma once

#include "ai/providers/ProviderModelServices.h"

// The OpenAI models that can serve as a chat or reasoning model, newest first.
namespace OpenAIModelService {

struct Model {
  QString id;
  std::optional<qint64> created;  // seconds since 1970-01-01 UTC
};

struct Response {
  QList<Model> data;

  static Result<Response> decode(const QByteArray& body);
};

// Whether an id looks like a chat or reasoning model ("gpt-…" or "o…", no special-purpose word).
bool isChatModel(const QString& id);

QCoro::Task<ProviderListing> fetchModels(HttpClient& http, QString apiKey,
                                         QPointer<HttpCancellation> cancellation = {});

}  // namespace OpenAIModelService
