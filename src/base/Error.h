#pragma once

#include <QString>

#include <expected>

// The error every fallible operation returns: a sentence a user can read.
struct Error {
  QString message;

  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(const QString& message) { return std::unexpected(Error{message}); }
