// recorder.cpp - the recording program that the graphical client's tests put
// on PATH under the names of the command-line programs (Report, Defect, ...).
//
// Each run appends one record to $TAVO_REC_DIR/calls.log: its name, its
// argument vector, the TAVO_FAMILY, TAVO_BECOME and TAVO_TOP it inherited and
// all of its standard input.  It then prints canned output: the files
// <name>.<first flag>.out / .err / .status in $TAVO_REC_DIR, or <name>.out /
// .err / .status, each optional (no file: nothing written, status 0).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

// Appends one length-prefixed field to the record.
static void field(std::string &rec, char tag, const std::string &value) {
    rec += tag;
    rec += ' ' + std::to_string(value.size()) + '\n' + value + '\n';
}

// The contents of a file, or none.
static bool slurp(const std::string &path, std::string &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
}

// The canned file of this run: the flag-specific one first.
static bool canned(const std::string &dir, const std::string &name, const char *flag, const char *ext,
                   std::string &out) {
    if (flag && flag[0] == '-' && slurp(dir + "/" + name + "." + (flag + 1) + ext, out)) return true;
    return slurp(dir + "/" + name + ext, out);
}

int main(int argc, char **argv) {
    const char *dir = getenv("TAVO_REC_DIR");
    if (!dir) return 99;
    std::string name = strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0];
    std::string input;
    char buf[65536];
    ssize_t n;
    while ((n = read(0, buf, sizeof buf)) > 0) input.append(buf, (size_t)n);
    std::string rec = "CALL\n";
    for (int i = 0; i < argc; i++) field(rec, 'A', i == 0 ? name : argv[i]);
    for (const char *var : {"TAVO_FAMILY", "TAVO_BECOME", "TAVO_TOP"}) {
        const char *v = getenv(var);
        field(rec, 'E', std::string(var) + "=" + (v ? v : "(unset)"));
    }
    field(rec, 'I', input);
    rec += "END\n";
    int fd = open((std::string(dir) + "/calls.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0 || write(fd, rec.data(), rec.size()) != (ssize_t)rec.size()) return 98;
    close(fd);
    const char *flag = argc > 1 ? argv[1] : nullptr;
    std::string out, err, status;
    if (canned(dir, name, flag, ".out", out)) (void)!write(1, out.data(), out.size());
    if (canned(dir, name, flag, ".err", err)) (void)!write(2, err.data(), err.size());
    if (canned(dir, name, flag, ".status", status)) return atoi(status.c_str());
    return 0;
}
