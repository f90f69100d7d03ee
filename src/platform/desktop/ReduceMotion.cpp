/*
 * Decides whether motion is reduced: the environment variable first, then the desktop portal's
 * animation setting, which is inverted. The setting is asked over D-Bus with a blocking call, and
 * animationsEnabledFrom() unwraps the reply to a plain bool.
 */
#include "platform/desktop/ReduceMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {
// A portal that is being started must not hold up the first frame for long.
constexpr int portalTimeoutMs = 500;

std::optional<bool> readAnimationsSetting() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  // ReadOne is the current method; portals before version 2 only have Read.
  for (const char* method : {"ReadOne", "Read"}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QLatin1String(method));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      return ReduceMotion::animationsEnabledFrom(reply.arguments().constFirst());
    }
    // Only an unknown method is worth a second try; after a timeout, another call could block just
    // as long again.
    if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) return std::nullopt;
  }
  return std::nullopt;
}
}  // namespace

namespace ReduceMotion {
std::optional<bool> animationsEnabledFrom(const QVariant& reply) {
  QVariant value = reply;
  // The value may arrive inside nested variants, so up to three layers are taken off.
  for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  // Another type is no answer rather than a converted guess.
  if (value.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
  return value.toBool();
}

bool enabled() {
  const QByteArray forced = qgetenv("TARNWICK_REDUCE_MOTION");
  if (forced == "1") return true;
  if (forced == "0") return false;
  // Asked once, at the first call that is not forced, and kept until the program ends. Without an
  // answer animations count as on, so motion is not reduced.
  static const bool desktop = !readAnimationsSetting().value_or(true);
  return desktop;
}
}  // namespace ReduceMotion
