#pragma once

#include <QString>

#include <cstdio>

// One tagged line on standard output ("[Narration] …"), flushed at once so that it keeps its place
// among the lines of the model service and of whatever watches the output.
inline void writeLogLine(const QString& line) {
  std::printf("%s\n", qUtf8Printable(line));
  std::fflush(stdout);
}
