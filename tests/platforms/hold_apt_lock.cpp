// Holds dpkg's front-end lock as apt and dpkg take it (an fcntl write lock on the whole
// file) for the given seconds, then lets it go: another apt run, for the lock test.
//   hold_apt_lock LOCK_FILE SECONDS     prints "held" once it holds the lock, "letting go"
//                                       as it exits
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold_apt_lock LOCK_FILE SECONDS\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &whole) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    sleep(static_cast<unsigned>(std::atoi(argv[2])));
    std::printf("letting go\n");
    return 0;
}
