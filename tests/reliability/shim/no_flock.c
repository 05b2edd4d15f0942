/* LD_PRELOAD stand-in for a file system without locks (an NFS home mounted without a
 * lock daemon): every flock() fails with ENOLCK. */
#include <errno.h>

int flock(int fd, int operation) {
    (void)fd;
    (void)operation;
    errno = ENOLCK;
    return -1;
}
