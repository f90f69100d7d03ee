#include "platform/net/ServiceEndpoint.h"

namespace ServiceEndpoint {

QString environmentName(Service service) {
  switch (service) {
    case Service::anthropic: return QStringLiteral("TARNWICK_ANTHROPIC_BASE_URL");
    case Service::openAI: return QStringLiteral("TARNWICK_OPENAI_BASE_URL");
    case Service::gemini: return QStringLiteral("TARNWICK_GEMINI_BASE_URL");
    case Service::elevenLabs: return QStringLiteral("TARNWICK_ELEVENLABS_BASE_URL");
    case Service::googleTextToSpeech: return QStringLiteral("TARNWICK_GOOGLE_TTS_BASE_URL");
    case Service::modelHub: return QStringLiteral("TARNWICK_MODEL_HUB_BASE_URL");
    case Service::spreadsheets: return QStringLiteral("TARNWICK_SHEETS_BASE_URL");
  }
  return {};
}

QUrl publicBaseUrl(Service service) {
  switch (service) {
    case Service::anthropic: return QUrl(QStringLiteral("https://api.anthropic.com"));
    case Service::openAI: return QUrl(QStringLiteral("https://api.openai.com"));
    case Service::gemini: return QUrl(QStringLiteral("https://generativelanguage.googleapis.com"));
    case Service::elevenLabs: return QUrl(QStringLiteral("https://api.elevenlabs.io"));
    case Service::googleTextToSpeech: return QUrl(QStringLiteral("https://texttospeech.googleapis.com"));
    case Service::modelHub: return QUrl(QStringLiteral("https://huggingface.co"));
    case Service::spreadsheets: return QUrl(QStringLiteral("https://docs.google.com"));
  }
  return {};
}

std::optional<QUrl> baseUrl(Service service) {
  const QString configured = qEnvironmentVariable(environmentName(service).toUtf8().constData()).trimmed();
  if (configured.isEmpty()) return publicBaseUrl(service);
  const QUrl url(configured, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
    return std::nullopt;
  }
  return url;
}

std::optional<QUrl> url(Service service, const QString& encodedPath) {
  std::optional<QUrl> base = baseUrl(service);
  if (!base) return std::nullopt;
  QString path = base->path(QUrl::FullyEncoded);
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  base->setPath(path + encodedPath, QUrl::TolerantMode);
  if (!base->isValid()) return std::nullopt;
  return base;
}

}  // namespace ServiceEndpoint
