#pragma once

#include "ai/providers/ProviderModelServices.h"

// Every model an Anthropic key can use, all pages, in the provider's order.
namespace ClaudeModelService {

struct Model {
  QString id;
  std::optional<QString> displayName;
  std::optional<QString> createdAt;
};

// One page of the list.
struct Response {
  QList<Model> data;
  std::optional<bool> hasMore;
  std::optional<QString> lastID;

  static Result<Response> decode(const QByteArray& body);
};

QCoro::Task<ProviderListing> fetchModels(HttpClient& http, QString apiKey,
                                         QPointer<HttpCancellation> cancellation = {});

}  // namespace ClaudeModelService
