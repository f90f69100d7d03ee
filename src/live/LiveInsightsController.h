#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class AgentClient;
class LiveModeStore;

// Suggests what a live session is for: one short sentence (the session's name) and a few goals,
// asked of a language model from the current intent, the transcript's tail and a short document
// context. One request at a time; a second is dropped, not queued. Main thread only.
//
// Every request belongs to the session it was made for: a session start moves on to a new
// generation, and a reply that comes back for an older one is dropped, so it never lands in the
// next session's intent.
class LiveInsightsController {
 public:
  struct Intent {
    QString description;
    QStringList goals;
    bool operator==(const Intent&) const = default;
  };
  using UpdateCallback = std::function<void(const QString& description, const QStringList& goals)>;

  // The instruction that opens every prompt.
  static const QString instruction;
  // The model asked when nothing else says which.
  static inline const QString defaultModel = QStringLiteral("claude-haiku-4-5-20251001");

  LiveInsightsController();
  ~LiveInsightsController();

  void setStore(LiveModeStore* store) { store_ = store; }
  // The provider client must outlive this controller, or be cleared here before it goes; a request
  // still out then ends on a later turn and touches nothing.
  void setAgentClient(AgentClient* client) { agentClient_ = client; }
  void setModelProvider(std::function<QString()> provider) { modelProvider_ = std::move(provider); }

  bool inFlight() const { return inFlight_; }
  // A new session, import or re-transcription: replies to earlier requests are no longer wanted,
  // and a new request may start at once.
  void beginGeneration();

  // Starts one request unless one runs or there is no store or client; `onUpdate` receives a
  // usable reply, on the main thread.
  void refreshIntent(const QString& description, const QStringList& goals, const QString& transcript,
                     const QString& context, UpdateCallback onUpdate);

  static QString intentPrompt(const QString& description, const QStringList& goals, const QString& transcriptTail);
  // The intent in a reply, fences and prose around the object removed; empty when none is usable.
  static Intent parseIntent(const QString& reply);

 private:
  void finishRequest(quint64 request);

  QPointer<LiveModeStore> store_;
  AgentClient* agentClient_ = nullptr;
  std::function<QString()> modelProvider_;
  bool inFlight_ = false;
  quint64 generation_ = 0;
  // The newest request, so an older one ending later leaves the newer one's flags alone.
  quint64 lastRequest_ = 0;
  // Set while alive: requests still running when the controller goes end quietly.
  std::shared_ptr<bool> alive_;
};
