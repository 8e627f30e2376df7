// accounts.cpp - throw-away UNIX accounts for tests (accounts.h).
#include "accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

// Runs account commands and places programs where other accounts can execute them. The command's
// output is discarded and its exit status returned, or -1 if fork or wait fails or a signal ended
// it. Statuses 1 and 10 are retried, up to 100 runs with 0.1 s pauses.
int accountTool(const std::vector<std::string> &argv) {
    int status = -1;
    for (int attempt = 0; attempt < 100; attempt++) {
        pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            std::vector<char *> av;
            for (const std::string &a : argv) av.push_back(const_cast<char *>(a.c_str()));
            av.push_back(nullptr);
            execvp(av[0], av.data());
            // A failed exec yields 127, which is returned without a retry.
            _exit(127);
        }
        int st;
        if (waitpid(pid, &st, 0) < 0 || !WIFEXITED(st)) return -1;
        status = WEXITSTATUS(st);
        if (status != 1 && status != 10) return status;
        usleep(100000);
    }
    return status;
}

std::string reachableCopy(const std::string &program) {
    char dir[] = "/tmp/tavoprogXXXXXX";
    // mkdtemp creates the directory with mode 0700, so other accounts need the chmod to reach the
    // copy.
    if (mkdtemp(dir) == nullptr || chmod(dir, 0755) != 0) return "";
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, keeping the whole name.
    std::string copy = std::string(dir) + "/" + program.substr(program.rfind('/') + 1);
    {
        // The inner scope closes the output before the caller can execute the copy; Linux refuses
        // to run a file open for writing.
        std::ifstream in(program, std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        if (!in || !out) return removeCopy(copy), "";
    }
    if (chmod(copy.c_str(), 0755) != 0) return removeCopy(copy), "";
    return copy;
}

// Expects a path from reachableCopy. The file goes first, since rmdir removes only an empty
// directory.
void removeCopy(const std::string &copy) {
    unlink(copy.c_str());
    rmdir(copy.substr(0, copy.rfind('/')).c_str());
}
