#pragma once

#include <QString>

#include <cstdint>

// What both sides of the model-service socket agree on.
namespace TarnwickModelServiceProtocol {

// Carried by every request and answer; part of the socket's name, so a service speaking another
// version listens elsewhere.
constexpr qint64 version = 16;

constexpr std::uint32_t maxJsonBytes = 1'048'576;
constexpr std::uint32_t maxBinaryBytes = 16'777'216;

// Blocked reads and writes of one exchange give up after this long.
constexpr int ioTimeoutSeconds = 180;

// "tarnwick-model-service-v16-<uid>.sock"
QString socketFileName();

// The executable's file name, expected beside the application's executable.
inline QString serviceExecutableName() { return QStringLiteral("TarnwickModelService"); }

}  // namespace TarnwickModelServiceProtocol
