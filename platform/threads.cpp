#include "platform/threads.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace kalvost::host {

std::thread StartQuietThread(std::function<void()> body) {
  // A new thread starts with its creator's mask: block everything here for
  // the moment of the start, but for the signals of the thread's own faults.
  sigset_t quiet;
  sigfillset(&quiet);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&quiet, sig);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &quiet, &previous);
  try {
    std::thread t(std::move(body));
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return t;
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
}

}  // namespace kalvost::host
