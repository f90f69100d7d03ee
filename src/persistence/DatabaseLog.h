#pragma once

#include <QLoggingCategory>

// Diagnostics of the application database; lines carry the "[Database]" tag.
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
