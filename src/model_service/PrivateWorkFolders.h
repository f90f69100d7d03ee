#pragma once

#include "base/Error.h"

#include <QString>

// The application's one private temporary place: named work folders inside the model service's
// output folder (ModelServicePaths::outputFolder(), closed to other users). Narration work folders
// must lie there because the service writes their audio; copies of the user's narration,
// recordings and fetched audio go there too, so no other local user can read them.
namespace PrivateWorkFolders {

// Makes a new folder named `prefix` followed by a fresh UUID, mode 0700, and returns its path. The
// prefix is a plain name part ("tarnwick-narration-"): a separator or a dot-only prefix is refused.
Result<QString> create(const QString& prefix);

}  // namespace PrivateWorkFolders
