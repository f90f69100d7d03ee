#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The cloud services the application talks to. Each has a public base URL that an environment
// variable can replace (TARNWICK_<NAME>_BASE_URL), so tests and proxies can stand in for it.
// modelHub serves the downloadable files of the on-device speech models; spreadsheets the CSV
// exports of shared spreadsheets.
enum class Service { anthropic, openAI, gemini, elevenLabs, googleTextToSpeech, modelHub, spreadsheets };

namespace ServiceEndpoint {
// "TARNWICK_ANTHROPIC_BASE_URL", "TARNWICK_OPENAI_BASE_URL", ...
QString environmentName(Service service);
// The provider's public host, e.g. https://api.anthropic.com.
QUrl publicBaseUrl(Service service);
// The base URL in effect: the environment's when set and not blank, else the public one. None
// when the environment names something that is not an absolute http(s) URL with a host.
std::optional<QUrl> baseUrl(Service service);
// The base URL with `path` appended to its own path (an encoded path, kept as given). None when
// the base URL is unusable.
std::optional<QUrl> url(Service service, const QString& encodedPath);
}  // namespace ServiceEndpoint
