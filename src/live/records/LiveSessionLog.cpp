/*
 * Defines the logging category under which live session files report trouble.
 */
#include "live/records/LiveSessionLog.h"

Q_LOGGING_CATEGORY(lcLiveSessions, "tarnwick.live.sessions")
