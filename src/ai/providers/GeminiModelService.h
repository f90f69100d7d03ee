#pragma once

#include "ai/providers/ProviderModelServices.h"

// The Gemini models a key can use to generate content, by id descending. One page of up to 1000.
namespace GeminiModelService {

struct Model {
  QString name;  // "models/<id>"
  std::optional<QString> displayName;
  std::optional<QStringList> supportedGenerationMethods;
};

struct Response {
  QList<Model> models;  // a missing "models" is an empty list

  static Result<Response> decode(const QByteArray& body);
};

QCoro::Task<ProviderListing> fetchModels(HttpClient& http, QString apiKey,
                                         QPointer<HttpCancellation> cancellation = {});

}  // namespace GeminiModelService
