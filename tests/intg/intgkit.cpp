// intgkit.cpp - the test kit of the tool bus and softtavo (see intgkit.h).
#include "intgkit.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// Reads in binary mode, so the bytes come back unchanged. A file that can't be opened gives an
// empty string, just as an empty file does.
std::string fileText(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Polls every 20 ms, looking before the first sleep, so ms = 0 still checks once and ms = 40
// checks at 0, 20 and 40. It proves only that the path exists, not that its content is complete.
bool waitForFile(const std::string &path, int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        if (access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// 1 when a socket bound to path listens: its line in /proc/net/unix has the
// accepting flag (0x10000).  Looks without connecting, since the broker
// numbers every connection as a peer.
static bool listening(const std::string &path) {
    std::ifstream in("/proc/net/unix");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string num, refs, proto, flags, type, st, inode, name;
        // A socket without a bound path has no eighth field, so its line fails to parse and is
        // skipped.
        if (!(f >> num >> refs >> proto >> flags >> type >> st >> inode >> name)) continue;
        if (name == path && (strtoul(flags.c_str(), nullptr, 16) & 0x10000) != 0) return true;
    }
    return false;
}

// Waits up to ms until the socket at path listens: the socket file exists
// from the broker's bind, which comes before its listen.
bool waitForListener(const std::string &path, int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        if (listening(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string TestBus::start() {
    char tmpl[] = "/tmp/tavobus.XXXXXX";
    if (!mkdtemp(tmpl)) return "no temporary directory";
    root = tmpl;
    dir = root + "/bus";
    // Set before the fork so that the broker inherits it, as does any process this test starts
    // later.
    setenv("TAVO_TOOLBUS", dir.c_str(), 1);
    broker = fork();
    if (broker < 0) return "no fork";
    if (broker == 0) {
        execl(TOOLBUSD_BIN, "toolbusd", (char *)nullptr);
        // Reached only when execl fails; _exit ends the child without running the exit handlers it
        // copied from the test process.
        _exit(127);
    }
    // On a timeout broker and root stay set, so stop() can still end the process and remove the
    // directory.
    if (!waitForListener(dir + "/bus", 5000)) return "the broker does not listen on its socket";
    return "";
}

// May run again after an earlier stop() or a failed start(): each part is guarded, and both broker
// and root are reset. The broker > 0 test matters because kill() with -1 would signal every
// process the user may signal.
void TestBus::stop() {
    if (broker > 0) {
        kill(broker, SIGTERM);
        waitpid(broker, nullptr, 0);
    }
    broker = -1;
    if (!root.empty()) {
        // The error_code overload reports failures without throwing, which suits a call made from
        // the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    root.clear();
}

TestBus::~TestBus() { stop(); }

// Undoes the probe's escapes.
static std::string unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // A backslash that ends the string has nothing to escape and is kept as it is.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            // Any character other than t and n stands for itself, so a doubled backslash becomes a
            // single one.
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits a line at its tabs.
static std::vector<std::string> tabs(const std::string &line) {
    std::vector<std::string> f;
    size_t at = 0;
    for (;;) {
        size_t t = line.find('\t', at);
        // Empty fields are kept, and an empty line yields one empty field, so callers can always
        // read f[0].
        f.push_back(line.substr(at, t == std::string::npos ? std::string::npos : t - at));
        if (t == std::string::npos) return f;
        at = t + 1;
    }
}

// Reads a probe's output.
static ProbeRun parseProbe(const std::string &text) {
    ProbeRun run;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        run.lines.push_back(line);
        // Splitting comes before unescaping, so an escaped tab inside a field doesn't break it in
        // two.
        std::vector<std::string> f = tabs(line);
        if (f[0] == "PEER" && f.size() == 2) run.peer = atol(f[1].c_str());
        if (f[0] != "RECV" || f.size() < 9) continue;
        Received r;
        r.type = f[1], r.toolClass = f[2], r.name = unescape(f[3]), r.id = f[4];
        r.host = unescape(f[5]), r.dir = unescape(f[6]), r.file = unescape(f[7]);
        r.sender = atol(f[8].c_str());
        // Fields from the tenth on are the message's data, as many as there are; a RECV line of
        // exactly nine fields leaves data empty.
        for (size_t i = 9; i < f.size(); i++) r.data.push_back(unescape(f[i]));
        run.received.push_back(r);
    }
    return run;
}

std::vector<Received> ProbeRun::named(const std::string &name, const std::string &type) const {
    std::vector<Received> out;
    for (const Received &r : received)
        if (r.name == name && (type.empty() || r.type == type)) out.push_back(r);
    return out;
}

// The steps go in through a pipe, but output goes to a temporary file, so the probe can't stall on
// a full output pipe before finish() reads it.
void ProbeProcess::start(const std::string &steps, const std::vector<std::string> &args) {
    char tmpl[] = "/tmp/tavoprobe.XXXXXX";
    int out = mkstemp(tmpl);
    outPath = tmpl;
    int in[2];
    if (pipe(in) != 0) return;
    fflush(nullptr);
    pid = fork();
    if (pid == 0) {
        dup2(in[0], 0), dup2(out, 1);
        // The child must drop its copy of the write end, or its own standard input would never
        // reach end of file.
        close(in[0]), close(in[1]), close(out);
        std::vector<char *> argv{const_cast<char *>("toolbusprobe")};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(PROBE_BIN, argv.data());
        _exit(127);
    }
    close(in[0]), close(out);
    (void)!write(in[1], steps.data(), steps.size());
    // Closing the last write end gives the probe end of file after the final step.
    close(in[1]);
}

// Waits about 60 seconds for the probe, then kills it and records a test failure. Whatever it had
// written is still parsed and returned.
ProbeRun ProbeProcess::finish() {
    for (int waited = 0; pid > 0 && waited < 60000; waited += 20) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "the probe did not end";
    }
    pid = -1;
    ProbeRun run = parseProbe(fileText(outPath));
    unlink(outPath.c_str());
    return run;
}

ProbeRun runProbe(const std::string &steps, const std::vector<std::string> &args) {
    ProbeProcess p;
    p.start(steps, args);
    return p.finish();
}

// Joins the fields with tabs and ends the line, without escaping: {"A", "B"} becomes A, tab, B,
// newline.
std::string step(const std::vector<std::string> &fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); i++) line += (i ? "\t" : "") + fields[i];
    return line + "\n";
}

void SofttavoProcess::start(const GuiSandbox &box, const std::string &display, const std::vector<std::string> &args) {
    char tmpl[] = "/tmp/tavosofterr.XXXXXX";
    int err = mkstemp(tmpl);
    errPath = tmpl;
    fflush(nullptr);
    pid = fork();
    if (pid == 0) {
        box.enter(display);
        // Comes after box.enter(), so an empty display leaves the variable unset whatever that
        // call did with it.
        if (display.empty()) unsetenv("DISPLAY");
        // The private UTS namespace keeps the new host name from reaching the rest of the machine.
        // Failure exits with 126, distinct from the 127 of a failed execv.
        if (!hostName.empty() && (unshare(CLONE_NEWUTS) != 0 || sethostname(hostName.c_str(), hostName.size()) != 0))
            _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(err, 2);
        std::vector<char *> argv{const_cast<char *>("softtavo")};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(SOFTTAVO_BIN, argv.data());
        _exit(127);
    }
    close(err);
}

// Returns the exit code, -2 when a signal ended the process, or -1 when it is still running after
// ms or there is none to wait for. A reaped process clears pid, so a second call gives -1 and the
// destructor won't signal a reused process id.
int SofttavoProcess::wait(int ms) {
    if (pid <= 0) return -1;
    int status = 0;
    for (int waited = 0; waited <= ms; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string SofttavoProcess::stderrText() const { return fileText(errPath); }

SofttavoProcess::~SofttavoProcess() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The error file lasts as long as this object, so stderrText() works both during the run and
    // after wait().
    if (!errPath.empty()) unlink(errPath.c_str());
}
