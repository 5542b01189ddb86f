// /dev/null on the standard descriptors that are closed.
#include "std_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace stddescriptors {

void openMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor: the closed one, as the lower ones are open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened >= 0) ::close(opened);
    ::_exit(1);
  }
}

}  // namespace stddescriptors
