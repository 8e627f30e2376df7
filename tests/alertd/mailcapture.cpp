// mailcapture.cpp - the sendmail capture program and queue files of the
// alertd tests (see mailcapture.h).
#include "mailcapture.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sandbox.h"

namespace {

const char *const kSendmail = "/usr/lib/sendmail";

// A file that is missing or empty gives an empty string, so a caller can't tell the two apart.
std::string readAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void writeAll(const std::string &path, const std::string &text, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // The stream is a temporary, closed at the end of its statement, so the text is on file before
    // this; chmod then sets the exact mode, which the umask would otherwise narrow.
    chmod(path.c_str(), mode);
}

// Mounts the overlay on /usr/lib once per process.
int overlay(std::string *why) {
    static bool done = false;
    if (done) return 0;
    std::string base = sandboxDir() + "/usrlib";
    mkdir(base.c_str(), 0755);
    // One tmpfs holds both upper and work, since overlayfs wants these two on the same file
    // system.
    if (mount("tmpfs", base.c_str(), "tmpfs", 0, "mode=0755") != 0) {
        *why = std::string("tmpfs for the overlay: ") + strerror(errno);
        return -1;
    }
    mkdir((base + "/upper").c_str(), 0755);
    mkdir((base + "/work").c_str(), 0755);
    std::string options = "lowerdir=/usr/lib,upperdir=" + base + "/upper,workdir=" + base + "/work";
    if (mount("overlay", "/usr/lib", "overlay", 0, options.c_str()) != 0) {
        *why = std::string("overlay on /usr/lib: ") + strerror(errno);
        return -1;
    }
    // Set only after both mounts succeeded; later installs then just rewrite the program instead
    // of stacking another overlay.
    done = true;
    return 0;
}

}  // namespace

int mailCaptureInstall(const std::string &dir, std::string *why, bool exitAtOnce) {
    if (overlay(why) != 0) return -1;
    mkdir(dir.c_str(), 0777);
    // mkdir's mode is cut by the umask and an existing directory keeps its own, so the mode is set
    // again here.
    chmod(dir.c_str(), 0777);
    // Each run names its files by time in nanoseconds and process id, so runs don't overwrite each
    // other. dir stands in single quotes in the script and must not contain one itself.
    std::string script = exitAtOnce ? "#!/bin/sh\nexit 0\n"
                                    : "#!/bin/sh\n"
                                      "n=$(date +%s%N).$$\n"
                                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                          dir + "'/run.$n.args\n"
                                                "cat > '" +
                                          dir + "'/run.$n.in\n";
    writeAll(kSendmail, script, 0755);
    return 0;
}

// Call it after mailCaptureInstall, so that the change lands in the overlay; a new install sets
// 0755 again.
void mailCaptureMode(unsigned mode) { chmod(kSendmail, mode); }

std::vector<MailRun> mailRuns(const std::string &dir, bool clear) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            // Cuts the suffix: "run.17.42.args" becomes "run.17.42", the stem shared with the
            // ".in" file. Other files in dir are passed over.
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".args") == 0) names.push_back(n.substr(0, n.size() - 5));
        }
        closedir(d);
    }
    // readdir has no fixed order; the names begin with equally long times, so sorting them as text
    // sorts by start.
    std::sort(names.begin(), names.end());
    std::vector<MailRun> runs;
    for (const std::string &n : names) {
        MailRun run;
        std::istringstream args(readAll(dir + "/" + n + ".args"));
        for (std::string line; std::getline(args, line);) run.argv.push_back(line);
        run.input = readAll(dir + "/" + n + ".in");
        runs.push_back(run);
        if (clear) {
            unlink((dir + "/" + n + ".args").c_str());
            unlink((dir + "/" + n + ".in").c_str());
        }
    }
    return runs;
}

std::string queueNotification(const TestFamily &f, const std::string &tag, const std::string &lines,
                              const std::string &message, std::string *messagePath, const std::string *mLine) {
    std::string msg = f.home + "/queue/messages/m" + tag;
    writeAll(msg, message, 0600);
    // The message is complete and has its owner before the control file that names it appears.
    chown(msg.c_str(), f.uid, f.gid);
    std::string control = f.home + "/queue/i." + tag;
    std::string text = lines;
    // With tag "a" the line ends in "/queue/messages/ma". A given mLine comes without its last
    // newline and may hold several lines.
    if (mLine == nullptr) text += "M " + msg + "\n";
    else if (!mLine->empty()) text += *mLine + "\n";
    writeAll(control, text, 0600);
    chown(control.c_str(), f.uid, f.gid);
    if (messagePath) *messagePath = msg;
    return control;
}

std::vector<std::string> queueNames(const TestFamily &f) {
    std::vector<std::string> out;
    if (DIR *d = opendir((f.home + "/queue").c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    // Sorted so that tests can compare the whole list; the subdirectory "messages" is among the
    // names.
    std::sort(out.begin(), out.end());
    return out;
}
