#include "app/AppState.h"

#include "ai/LocalServerModel.h"
#include "persistence/SettingsStore.h"
#include "platform/net/HttpClient.h"

#include <chrono>

namespace {
// After the first page is up: the probe costs the main thread little, but launch costs nothing.
constexpr std::chrono::seconds firstProbeDelay{1};
}  // namespace

void AppState::setUpLocalModel() {
  LocalServerModel& model = LocalServerModel::system();
  // The application's client, so that its end at quit ends the model's requests too.
  model.setHttpClient(httpClient.get());
  // The server is looked at by itself only while the on-device model is the chosen provider: a
  // start with a cloud one sends nothing to this computer's ports until a feature asks.
  const auto watchWhileChosen = [this] {
    LocalServerModel::system().setWatchedBy(
        this, settings->modelProvider().trimmed().compare(QLatin1String("local"), Qt::CaseInsensitive) == 0);
  };
  watchWhileChosen();
  model.restart(settings->localModelAddress(), settings->localModelName(), firstProbeDelay);
  // Typed addresses and names take effect at once, as the other cards' fields do; a reload
  // after a window closed unsaved brings the saved ones back.
  connect(settings.get(), &Store::changed, this, [this, watchWhileChosen] {
    LocalServerModel::system().configure(settings->localModelAddress(), settings->localModelName());
    watchWhileChosen();
  });
}
