// txtest.h - what the tests of the administration transactions share: a
// family made by the family-creation script with an open session, the
// session context of a worker acting as a chosen user, and the means to see
// what a transaction did besides its rows: its notifications in the
// family's queue, its audit lines, the arguments of its user exits and the
// view text it streamed to the client.
//
// The family: user 0 "InheritedAccess", user 1 "fam" (superuser, host list
// fam@host.example), the root component "root" (id 2), the default
// processes, authority and interest groups and configuration lists of the
// family-creation script.  Transactions are called directly with the
// fixture's message buffer; run() ends the database transaction after each
// call the way the request frame does (commit after 0, else roll back).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbtest.h"
#include "msg.h"

// One queued notification: its control file's lines and its mail text.
struct Notice {
    std::vector<int> users;                // "U" lines
    std::vector<std::string> subscribers;  // "C" lines: "<component id> <action>"
    std::vector<std::string> removed;      // "R" lines
    std::string text;                      // the message file
};

class TxTest : public DbTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a transaction and ends its database transaction as the request
    // frame does; the message text is in msg.  Returns the result.
    int run(const std::function<int(char *)> &tx);
    // Makes the session act as the user of login (read from the database).
    void actAs(const char *login);
    // Adds a user row with a host list entry; returns its id.
    int addUserRow(int id, const char *login, const char *superUser = "no");
    // Creates a component through txCompCreate as the superuser; returns its
    // id (the acting user is kept).
    int makeComp(const char *name, const char *parent = "root", const char *owner = nullptr,
                 const char *process = "none");
    // Adds an access entry directly.
    void addAccess(int compId, int userId, const char *group, const char *type = "granted");
    // The id of the component or release of that name (-1 when none).
    int compId(const char *name);

    // The notifications queued since the last call, oldest first; they are
    // removed from the queue.
    std::vector<Notice> notices();
    // The audit lines written since the fixture began, each without its
    // time stamp ("<action>,<SUCCESS|...>,<arguments>").
    std::vector<std::string> auditLines();

    // Configures a user exit of action and slot type that records its
    // arguments (exitArgs reads them) and exits with status.
    void recordExit(const char *action, int type, int status = 0);
    // The arguments that the recording exit of action and type got after
    // its fixed ones; empty when it did not run.
    std::vector<std::string> exitArgs(const char *action, int type);
    bool exitRan(const char *action, int type);

    // Starts catching the view text that transactions stream to the client.
    void catchView();
    // The view text caught since catchView (or the last viewText).
    std::string viewText();

    // The text of message n formatted with the arguments (msgGet's copy).
    template <typename... A>
    static std::string text(int n, A... args) {
        return msgGet(n, args...);
    }

    char msg[MSG_BUFF_SIZE];
    std::string exitHome;  // $HOME of the user exits
    int viewFd = -1;       // the client's end of the view connection
};

// The number of rows that a SELECT COUNT(*) of the test's own finds.
int countRows(const char *sql);

// A temporary directory with no room left: a tmpfs of one page, filled,
// mounted in a private mount namespace of the test process and named by
// TMPDIR while the record lives (a file can still be made there, not
// written).  ready is false, with why, when no namespace or tmpfs could be
// had.  The end puts TMPDIR back and takes the mount and directory away.
struct FullTempDir {
    FullTempDir();
    ~FullTempDir();
    // The names of the entries in the directory, sorted (the filler not
    // counted).
    std::vector<std::string> entries() const;
    bool ready = false;
    std::string why, path, savedTmpdir;
    bool hadTmpdir = false;
};
