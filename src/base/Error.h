#pragma once

#include <QString>

#include <expected>

// The error every fallible operation returns: a sentence a user can read. Errors that callers
// must tell apart also carry the domain they come from (usually the type that made them) and a
// code within it; plain errors leave them empty and 0.
struct Error {
  QString message;
  QString domain;
  int code = 0;

  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(const QString& message) { return std::unexpected(Error{message}); }
inline std::unexpected<Error> fail(const QString& domain, int code, const QString& message) {
  return std::unexpected(Error{message, domain, code});
}
