#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

// The one object the bridge script sees over the web channel: it only takes messages in. It
// is published to the bridge's own script world, never to the page's.
class WebBridgeEndpoint : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  Q_INVOKABLE void receive(const QString& name, const QJsonValue& body) { emit messageReceived(name, body); }

 signals:
  void messageReceived(const QString& name, const QJsonValue& body);
};
