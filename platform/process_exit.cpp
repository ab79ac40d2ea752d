#include "platform/process_exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kalvost::host {

void EndProcess(int status) {
  std::fflush(nullptr);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVOST_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(KALVOST_LEAK_CHECK)
  std::exit(status);  // the leak check runs at the exit
#else
  ::_exit(status);
#endif
}

}  // namespace kalvost::host
