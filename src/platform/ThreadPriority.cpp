#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Linux keeps a nice value per thread: with a thread id, these calls reach that thread alone.
// Ten gives the thread about a tenth of a core that a normal thread also wants.
constexpr int backgroundNiceness = 10;

id_t currentThreadId() { return id_t(syscall(SYS_gettid)); }
}  // namespace

namespace ThreadPriority {
void makeCurrentThreadBackground() {
  if (currentThreadNiceness() >= backgroundNiceness) return;
  // A refusal leaves the thread as it was: the work still runs, only without yielding.
  (void)setpriority(PRIO_PROCESS, currentThreadId(), backgroundNiceness);
}

int currentThreadNiceness() {
  errno = 0;
  const int niceness = getpriority(PRIO_PROCESS, currentThreadId());
  return errno == 0 ? niceness : 0;
}
}  // namespace ThreadPriority
