#pragma once

#include <QLoggingCategory>

// Diagnostics of the live session files.
Q_DECLARE_LOGGING_CATEGORY(lcLiveSessions)
