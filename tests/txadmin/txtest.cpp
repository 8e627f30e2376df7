// txtest.cpp - the fixture of the administration transaction tests (see
// txtest.h).
#include "txtest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>

#include "etc.h"
#include "exits.h"
#include "netstate.h"
#include "pksv.h"
#include "session.h"
#include "svlog.h"
#include "transactions.h"

// Gives the transaction tests a session to act in and ways to see what a call left behind. SetUp
// builds on the database fixture and points HOME, the exit table, the audit file and the session
// globals at this test's own state; run then wraps a transaction in its commit or rollback. Side
// effects are read back from queue files, the audit log, files written by generated exit scripts
// and a socket pair that stands for the client. These channels go through process globals such as
// netState, configExits and effectiveUser, so TearDown closes, frees or clears them before the
// database fixture ends.
static struct {
    std::map<std::string, DbStatement> counts;  // statements of countRows, by text
} helpers;

int countRows(const char *sql) {
    auto it = helpers.counts.find(sql);
    if (it == helpers.counts.end()) it = helpers.counts.emplace(sql, DbStatement{nullptr}).first;
    // The statement points at the map's own key, not at sql, because callers may pass the c_str()
    // of a temporary; keys of a std::map stay where they are when others are added.
    it->second.text = it->first.c_str();
    return dbCount(it->second, {});
}

// The whole text of a file ("" when it cannot be read).
static std::string fileText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void TxTest::SetUp() {
    DbTest::SetUp();
    passwdSet(family.name.c_str(), family.home.c_str());
    exitHome = family.dir + "/exithome";
    ASSERT_EQ(makePath((exitHome + "/bin").c_str(), 0700), 0);
    ASSERT_EQ(makePath((exitHome + "/args").c_str(), 0700), 0);
    setenv("HOME", exitHome.c_str(), 1);
    // Null is a valid start for each slot, since recordExit and TearDown both hand the old pointer
    // to free.
    for (auto &slots : configExits) {
        for (char *&program : slots) program = nullptr;
    }
    auditFp = nullptr;
    ASSERT_EQ(auditOpen((family.home + "/audit/log").c_str(), &auditFp, &auditFd), 0);
    auditInit("fam", "fam", "host.example");
    netState.isFileReport = 0;
    netState.isNetReport = 0;
    netState.watchDogTimeOut = 0;
    verboseFlag = 0;
    // The user is read from the database, so this has to follow DbTest::SetUp.
    actAs("fam");
    msg[0] = '\0';
}

void TxTest::TearDown() {
    if (auditFp) fclose(auditFp);
    auditFp = nullptr;
    if (viewFd >= 0) close(viewFd);
    if (netState.netFd >= 0) close(netState.netFd);
    // netState outlives the fixture object, so the closed number must not stay: the next catchView
    // would close whatever descriptor had received it since. viewFd is a member and starts at -1
    // in every test.
    netState.netFd = -1;
    netState.isNetReport = 0;
    for (auto &slots : configExits) {
        for (char *&program : slots) {
            free(program);
            program = nullptr;
        }
    }
    memset(&effectiveUser, 0, sizeof effectiveUser);
    DbTest::TearDown();
}

int TxTest::run(const std::function<int(char *)> &tx) {
    msg[0] = '\0';
    // The mode is switched for this one transaction and put back below, so reads that a test makes
    // between calls run in the mode it had before.
    int mode = dbTransactionMode(DB_TX_WRITE);
    int rc = tx(msg);
    if (rc != 0) {
        EXPECT_EQ(dbRollback(), 0);
    } else {
        EXPECT_EQ(dbCommit(), 0);
    }
    dbTransactionMode(mode);
    return rc;
}

// Fills effectiveUser from the row as it is now. A test that changes USERS afterwards calls this
// again to make the session see the change.
void TxTest::actAs(const char *login) {
    memset(&effectiveUser, 0, sizeof effectiveUser);
    ASSERT_EQ(dbgUserGetByLogin(&effectiveUser, login), 0) << login;
    EXPECT_EQ(dbCommit(), 0);
}

int TxTest::addUserRow(int id, const char *login, const char *superUser) {
    addUser(id, login, superUser);
    HostRecord h{};
    h.userId = id;
    snprintf(h.name, sizeof h.name, "host.example");
    snprintf(h.login, sizeof h.login, "%s", login);
    EXPECT_EQ(dbgHostAdd(&h), 0);
    EXPECT_EQ(dbCommit(), 0);
    return id;
}

int TxTest::makeComp(const char *name, const char *parent, const char *owner, const char *process) {
    // The acting user is saved whole and restored before the result is checked, so a failed
    // creation does not leave the test acting as fam.
    UserConfigRecord acting = effectiveUser;
    actAs("fam");
    int rc = run([&](char *m) { return txCompCreate(name, parent, owner, process, nullptr, m); });
    effectiveUser = acting;
    EXPECT_EQ(rc, 0) << msg;
    // Drains the queue, so the next call of notices by the test does not begin with the
    // notification of this creation.
    notices();
    return compId(name);
}

void TxTest::addAccess(int compId, int userId, const char *group, const char *type) {
    AccessRecord a{};
    a.compId = compId;
    a.userId = userId;
    snprintf(a.authorityName, sizeof a.authorityName, "%s", group);
    snprintf(a.authorityType, sizeof a.authorityType, "%s", type);
    EXPECT_EQ(dbgAccessAdd(&a), 0);
    EXPECT_EQ(dbCommit(), 0);
}

int TxTest::compId(const char *name) {
    CompRecord c{};
    int rc = dbgCompGetByName(&c, name);
    EXPECT_EQ(dbCommit(), 0);
    return rc == 0 ? c.id : -1;
}

std::vector<Notice> TxTest::notices() {
    std::vector<std::pair<time_t, std::string>> files;
    std::string queue = family.home + "/queue";
    if (DIR *d = opendir(queue.c_str())) {
        while (struct dirent *e = readdir(d)) {
            if (strncmp(e->d_name, "i.", 2) != 0) continue;
            std::string path = queue + "/" + e->d_name;
            struct stat st;
            if (stat(path.c_str(), &st) == 0)
                files.emplace_back(st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec, path);
        }
        closedir(d);
    }
    // Sorts by modification time in nanoseconds (2 s and 5 ns give 2000000005); files with the
    // same time fall back to the order of their paths.
    std::sort(files.begin(), files.end());
    std::vector<Notice> out;
    for (const auto &f : files) {
        Notice n;
        std::istringstream lines(fileText(f.second));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("U ", 0) == 0) n.users.push_back(atoi(line.c_str() + 2));
            if (line.rfind("C ", 0) == 0) n.subscribers.push_back(line.substr(2));
            if (line.rfind("R ", 0) == 0) n.removed.push_back(line.substr(2));
            // The M line holds the path of the mail text, which is read and removed here; the
            // control file follows below, so a second call finds neither.
            if (line.rfind("M ", 0) == 0) {
                n.text = fileText(line.substr(2));
                unlink(line.substr(2).c_str());
            }
        }
        unlink(f.second.c_str());
        out.push_back(n);
    }
    return out;
}

std::vector<std::string> TxTest::auditLines() {
    // The log is read through a stream of its own, which cannot see lines still in the buffer of
    // auditFp.
    if (auditFp) fflush(auditFp);
    std::vector<std::string> out;
    std::istringstream lines(fileText(family.home + "/audit/log"));
    std::string line;
    while (std::getline(lines, line)) {
        // pid,action,kind,date,time,effective,real,host,arguments
        std::vector<std::string> f;
        std::string field;
        std::istringstream fields(line);
        while (std::getline(fields, field, ',')) f.push_back(field);
        // Eight fields come before the arguments, so a shorter line is no entry.
        // "7,DefectOpen,SUCCESS,d,t,alice,root,h,d1" becomes "DefectOpen,SUCCESS,d1".
        if (f.size() < 8) continue;
        std::string entry = f[1] + "," + f[2];
        for (size_t i = 8; i < f.size(); i++) entry += "," + f[i];
        out.push_back(entry);
    }
    return out;
}

// Scripts are named by status alone, so exits with the same status share one. The action and type
// fixed in the slot arrive as $1 and $2 and select the output file, as in args/DefectOpen.1,
// before shift drops them.
void TxTest::recordExit(const char *action, int type, int status) {
    std::string name = "record" + std::to_string(status);
    std::string path = exitHome + "/bin/" + name;
    // The script empties its output file before writing arguments, so exitRan finds it even when
    // there were none. The stream is a temporary, closed at the end of this statement, before the
    // script can be run.
    std::ofstream(path) << "#!/bin/sh\n"
                        << "out=\"$HOME/args/$1.$2\"\n"
                        << "shift 2\n"
                        << ": > \"$out\"\n"
                        << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                        << (status ? "echo refused by the exit\n" : "") << "exit " << status << "\n";
    chmod(path.c_str(), 0700);
    int index = actionNameIndex(action);
    ASSERT_GE(index, 0) << action;
    free(configExits[index][type]);
    configExits[index][type] = strsave((name + " " + action + " " + std::to_string(type)).c_str());
}

// An argument that contains a newline comes back as several entries. An exit that got no arguments
// looks like one that did not run; exitRan tells them apart.
std::vector<std::string> TxTest::exitArgs(const char *action, int type) {
    std::vector<std::string> out;
    std::ifstream in(exitHome + "/args/" + action + "." + std::to_string(type));
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

bool TxTest::exitRan(const char *action, int type) {
    return access((exitHome + "/args/" + action + "." + std::to_string(type)).c_str(), F_OK) == 0;
}

void TxTest::catchView() {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    // Closing the earlier pair lets a test call this repeatedly, each time with an empty
    // connection.
    if (netState.netFd >= 0) close(netState.netFd);
    if (viewFd >= 0) close(viewFd);
    netState.netFd = sv[0];
    pkSvResetInput();
    viewFd = sv[1];
    // The other end stays open, so a blocking read in viewText would wait for ever after the last
    // packet. Nothing reads while a transaction runs, so its text must fit in the socket's buffer.
    fcntl(viewFd, F_SETFL, O_NONBLOCK);
    netState.isNetReport = 1;
}

std::string TxTest::viewText() {
    std::string bytes, text;
    char buf[65536];
    for (ssize_t n; (n = read(viewFd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
    // Packets: 0x01, type, four decimal digits of length, payload.
    for (size_t pos = 0; pos + 6 <= bytes.size();) {
        // A packet of 5 bytes is 0x01, 'T', "0005" and the payload, so pos moves on by 11.
        EXPECT_EQ(bytes[pos], '\x01');
        size_t length = static_cast<size_t>(atoi(bytes.substr(pos + 2, 4).c_str()));
        EXPECT_EQ(bytes[pos + 1], 'T');
        text += bytes.substr(pos + 6, length);
        pos += 6 + length;
    }
    return text;
}

// Makes and fills the one-page tmpfs (see txtest.h).
FullTempDir::FullTempDir() {
    char name[] = "/tmp/tavo-full-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        why = "no directory";
        return;
    }
    path = name;
    // The mounts are made private first, so the tmpfs does not spread to the namespace the process
    // came from.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", name, "tmpfs", 0, "size=4k") != 0) {
        why = "no private mount namespace or tmpfs";
        rmdir(name);
        // An empty path tells the destructor that there is nothing to undo.
        path.clear();
        return;
    }
    int fd = open((path + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    char block[512] = {};
    // Writes until one fails for lack of room; with 4096 bytes that is after eight blocks.
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    if (fd >= 0) close(fd);
    const char *old = getenv("TMPDIR");
    hadTmpdir = old != nullptr;
    // Copied before setenv, which may invalidate the string that getenv returned.
    if (old) savedTmpdir = old;
    setenv("TMPDIR", path.c_str(), 1);
    ready = true;
}

// Puts TMPDIR back and takes the mount away (see txtest.h).
FullTempDir::~FullTempDir() {
    if (path.empty()) return;
    if (hadTmpdir)
        setenv("TMPDIR", savedTmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // A detached unmount succeeds even with files still open there, and rmdir needs the mount gone
    // from the directory.
    umount2(path.c_str(), MNT_DETACH);
    rmdir(path.c_str());
}

// The entries of the full directory but its filler, sorted.
std::vector<std::string> FullTempDir::entries() const {
    std::vector<std::string> out;
    if (DIR *d = opendir(path.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n != ".filler") out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}
