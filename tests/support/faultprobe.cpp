// faultprobe.cpp - a small program that the fault injector's tests run
// under the preloaded library: it makes the calls its arguments name, one
// step each, and prints one line per step, "<step> ok" or "<step> <errno
// name>", so a test sees which call failed and with what.
//
// Steps (the current descriptor and stream are the last opened):
//   open P      open P for writing (created, appended to)
//   ropen P     open P for reading only
//   write T     write T to the current descriptor
//   pwrite T    pwrite T at offset 0
//   writev T    writev T
//   fsync, fdatasync, range (sync_file_range), trunc N (ftruncate), close
//   rename A B, link A B, unlink P, remove P, mkdir P, rmdir P
//   fopen P M   fopen P with mode M;  fputs T;  fill N (N bytes of text);
//   fflush, fclose
//   socket T    write T to one end of a socket pair; pipe T the same to a
//               pipe; null T to /dev/null
//   spawn ...   runs this program with the rest of the arguments in a child
//               (fork and exec) and waits; prints "spawn <its status>"
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Prints the result of step: ok when rc is not failed, else errno's name.
void report(const char *step, bool failed) {
    const char *name = failed ? strerrorname_np(errno) : "ok";
    printf("%s %s\n", step, name ? name : "?");
    fflush(stdout);
}

}  // namespace

// Runs the steps of argv; exits 0 when every step was made (whatever it
// returned), 2 for a wrong step.
int main(int argc, char **argv) {
    close_range(3, ~0U, 0);  // what the caller left open: the first descriptor of a step is 3
    int fd = -1;
    FILE *stream = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string s = argv[i];
        const char *a = i + 1 < argc ? argv[i + 1] : "";
        const char *b = i + 2 < argc ? argv[i + 2] : "";
        if (s == "open" || s == "ropen") {
            fd = s == "open" ? open(a, O_WRONLY | O_CREAT | O_APPEND, 0644) : open(a, O_RDONLY);
            report(argv[i], fd < 0);
            i++;
        } else if (s == "write" || s == "pwrite" || s == "writev") {
            struct iovec v = {const_cast<char *>(a), strlen(a)};
            ssize_t n = s == "write" ? write(fd, a, strlen(a)) : s == "pwrite" ? pwrite(fd, a, strlen(a), 0) : writev(fd, &v, 1);
            report(argv[i], n < 0);
            i++;
        } else if (s == "fsync") {
            report(argv[i], fsync(fd) != 0);
        } else if (s == "fdatasync") {
            report(argv[i], fdatasync(fd) != 0);
        } else if (s == "range") {
            report(argv[i], sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0);
        } else if (s == "trunc") {
            report(argv[i], ftruncate(fd, atoll(a)) != 0);
            i++;
        } else if (s == "close") {
            report(argv[i], close(fd) != 0);
        } else if (s == "rename" || s == "link") {
            report(argv[i], (s == "rename" ? rename(a, b) : link(a, b)) != 0);
            i += 2;
        } else if (s == "unlink" || s == "remove" || s == "mkdir" || s == "rmdir") {
            int rc = s == "unlink" ? unlink(a) : s == "remove" ? remove(a) : s == "mkdir" ? mkdir(a, 0755) : rmdir(a);
            report(argv[i], rc != 0);
            i++;
        } else if (s == "fopen") {
            stream = fopen(a, b);
            report(argv[i], stream == nullptr);
            i += 2;
        } else if (s == "fputs" || s == "fill") {
            std::string text = s == "fputs" ? std::string(a) : std::string(static_cast<size_t>(atoll(a)), 'x');
            report(argv[i], fputs(text.c_str(), stream) == EOF);
            i++;
        } else if (s == "fflush") {
            report(argv[i], fflush(stream) == EOF);
        } else if (s == "fclose") {
            report(argv[i], fclose(stream) == EOF);
            stream = nullptr;
        } else if (s == "socket" || s == "pipe" || s == "null") {
            int two[2] = {-1, -1};
            int rc = s == "socket" ? socketpair(AF_UNIX, SOCK_STREAM, 0, two) : s == "pipe" ? pipe(two) : 0;
            if (s == "null") two[1] = open("/dev/null", O_WRONLY);
            ssize_t n = rc == 0 ? write(two[1], a, strlen(a)) : -1;
            report(argv[i], n < 0);
            for (int d : two)
                if (d >= 0) close(d);
            i++;
        } else if (s == "spawn") {
            fflush(stdout);
            pid_t pid = fork();
            if (pid == 0) {
                argv[i] = argv[0];
                execv("/proc/self/exe", argv + i);
                _exit(127);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            printf("spawn %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            return 0;
        } else {
            fprintf(stderr, "faultprobe: unknown step %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
