#pragma once

#include "base/Error.h"

#include <QString>

// The failures the live session store raises itself, told apart by their domain; callers show
// the message.
namespace LiveSessionStoreError {

inline const QString domain = QStringLiteral("LiveSessionStoreError");

enum Code { noReadableManifest = 1 };

inline Error make(Code code) {
  switch (code) {
    case noReadableManifest:
      return Error{QStringLiteral("That session folder has no readable manifest."), domain, code};
  }
  return Error{QString(), domain, code};
}

}  // namespace LiveSessionStoreError
