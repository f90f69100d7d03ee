#pragma once

#include "ai/providers/ProviderModelServices.h"

// The voices and speech models an ElevenLabs key can use, each sorted by display name.
namespace ElevenLabsOptionService {

struct Voice {
  QString voiceID;
  std::optional<QString> name;
  std::optional<QString> category;
};

// One page of voices.
struct VoicesResponse {
  QList<Voice> voices;
  std::optional<bool> hasMore;
  std::optional<QString> nextPageToken;

  static Result<VoicesResponse> decode(const QByteArray& body);
};

struct Model {
  QString modelID;
  std::optional<QString> name;
  std::optional<bool> canDoTextToSpeech;

  // The models answer is a JSON array of these.
  static Result<QList<Model>> decodeList(const QByteArray& body);
};

// "name · Category": the category trimmed and capitalised word by word; no suffix without one.
QString voiceDisplayName(const Voice& voice);
// Sorted by display name, case-insensitively in the user's language; equal names keep their order.
void sortByDisplayName(QList<ProviderModelOption>& options);

QCoro::Task<ProviderListing> fetchVoices(HttpClient& http, QString apiKey,
                                         QPointer<HttpCancellation> cancellation = {});
QCoro::Task<ProviderListing> fetchModels(HttpClient& http, QString apiKey,
                                         QPointer<HttpCancellation> cancellation = {});

}  // namespace ElevenLabsOptionService
