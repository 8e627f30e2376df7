// fdwrite.cpp - writing a buffer whole to a descriptor (etc.h).  A file of
// its own, needing nothing of the error routine, so that every program
// that writes files of its own (alertd's control files, the graphical
// client's preferences) can use it.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "etc.h"

// Writes data whole to fd through the system-call seam, again after a
// short write or an interruption.
// Returns 0, or -1 with errno (ENOSPC for a write of nothing).
int writeWhole(int fd, const char *data, size_t n) {
    for (size_t done = 0; done < n;) {
        ssize_t k = osEnv.write(fd, data + done, n - done);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return -1;
        if (k == 0) return errno = ENOSPC, -1;
        done += static_cast<size_t>(k);
    }
    return 0;
}
