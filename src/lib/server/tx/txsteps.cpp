// txsteps.cpp - the shared steps of the administration transactions (see
// txsteps.h): user exits of slots 1 and 2, notifications, and the checks of
// a client's text against columns, the locale and the file system.
//
// Runs in the worker.  A user exit blocks until its program ends; the
// notification writes two small files into the family's queue.  Refusals
// are messages appended to the request's message buffer; nothing here
// touches the database.
#include "txsteps.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "configlookup.h"
#include "db.h"
#include "etc.h"
#include "exits.h"
#include "msg.h"
#include "namelimits.h"
#include "netstate.h"
#include "notify.h"
#include "session.h"
#include "textcheck.h"

// The most arguments a slot 1 or 2 exit gets from a transaction, the acting
// login and the verbose flag included (the largest transaction passes 14).
constexpr size_t TX_EXIT_ARGS_MAX = 20;

void (*txTestHold)(const char *point) = nullptr;

// The clients' name limits are the columns the server keeps the names in.
static_assert(nameLimit(NAME_ITEM) == DEFECTS_NAME_SIZE, "defect and feature names");
static_assert(nameLimit(NAME_ENVIRONMENT) == ENVIRONMENTS_NAME_SIZE && nameLimit(NAME_ENVIRONMENT) == TESTS_ENVNAME_SIZE,
              "environment names");
static_assert(nameLimit(NAME_LEVEL) == LEVELS_NAME_SIZE && nameLimit(NAME_LEVEL) == DEFECTS_LEVELNAME_SIZE,
              "level names");
static_assert(nameLimit(NAME_ENVIRONMENT) == DEFECTS_ENVNAME_SIZE, "environment names of defects");
static_assert(nameLimit(NAME_RELEASE) == RELEASES_NAME_SIZE, "release names");
static_assert(nameLimit(NAME_COMPONENT) == COMPONENTS_NAME_SIZE, "component names");
// An answer, a prefix and a severity are configuration values stored in
// the item's own column.
static_assert(nameLimit(NAME_ANSWER) == DEFECTS_ANSWER_SIZE && nameLimit(NAME_ANSWER) == CONFIG_NAME_SIZE, "answers");
static_assert(nameLimit(NAME_PREFIX) == DEFECTS_PREFIX_SIZE && nameLimit(NAME_PREFIX) == CONFIG_NAME_SIZE, "prefixes");
static_assert(nameLimit(NAME_SEVERITY) == DEFECTS_SEVERITY_SIZE && nameLimit(NAME_SEVERITY) == CONFIG_NAME_SIZE,
              "severities");
// A login is held to the login columns and to the session's login fields,
// which take the longest login of the system (31 characters on Linux).
static_assert(nameLimit(NAME_LOGIN) == USERS_LOGIN_SIZE && nameLimit(NAME_LOGIN) == HOSTS_LOGIN_SIZE &&
                  nameLimit(NAME_LOGIN) == FILES_USERLOGIN_SIZE && nameLimit(NAME_LOGIN) == LOGIN_SIZE,
              "logins");
static_assert(nameLimit(NAME_PROCESS) == CFGRELPROC_NAME_SIZE && nameLimit(NAME_PROCESS) == CFGCOMPROC_NAME_SIZE &&
                  nameLimit(NAME_PROCESS) == RELEASES_PROCESS_SIZE &&
                  nameLimit(NAME_PROCESS) == COMPONENTS_PROCESS_SIZE,
              "process names");
static_assert(nameLimit(NAME_AUTHORITY) == AUTHORITY_NAME_SIZE &&
                  nameLimit(NAME_AUTHORITY) == ACCESSTABLE_AUTHORITYNAME_SIZE,
              "authority groups");
// A user's area and an item's reference are texts of one line; their rows
// give the width that the graphical client's fields take and the server's
// text check holds them to.
static_assert(nameLimit(NAME_AREA) == USERS_AREA_SIZE, "areas");
static_assert(nameLimit(NAME_REFERENCE) == DEFECTS_REFERENCE_SIZE, "references");
// The texts that the clients hold to their columns' bytes.
static_assert(textColumn(COLTEXT_AREA) == USERS_AREA_SIZE, "areas");
static_assert(textColumn(COLTEXT_REFERENCE) == DEFECTS_REFERENCE_SIZE, "references");
static_assert(textColumn(COLTEXT_ABSTRACT) == DEFECTS_ABSTRACT_SIZE, "abstracts");
static_assert(textColumn(COLTEXT_SIZING) == SIZES_SIZING_SIZE, "sizings");
static_assert(textColumn(COLTEXT_FULL_NAME) == USERS_NAME_SIZE, "full names");
static_assert(textColumn(COLTEXT_ADDRESS) == USERS_ADDRESS_SIZE, "mail addresses");
static_assert(textColumn(COLTEXT_TARGET) == TRACKS_TARGET_SIZE, "targets");
static_assert(textColumn(COLTEXT_DESCRIPTION) == RELEASES_DESCRIPTION_SIZE &&
                  textColumn(COLTEXT_DESCRIPTION) == COMPONENTS_DESCRIPTION_SIZE,
              "descriptions");
static_assert(textColumn(COLTEXT_REMARKS) == NOTES_REMARKS_SIZE && textColumn(COLTEXT_REMARKS) == VERSIONS_REMARKS_SIZE,
              "remarks");
static_assert(nameLimit(NAME_INTEREST) == INTEREST_NAME_SIZE &&
                  nameLimit(NAME_INTEREST) == NOTIFICATION_INTERESTNAME_SIZE,
              "interest groups");
static_assert(nameLimit(NAME_LEVEL_TYPE) == LEVELS_TYPE_SIZE && nameLimit(NAME_LEVEL_TYPE) == CONFIG_NAME_SIZE,
              "level types");

// True when the acting user is a superuser.
bool actingSuperUser() { return strcmp(effectiveUser.superUser, "yes") == 0; }

// Whether a process row has word; see txsteps.h.
const char *qrySubProc(List *rows, const char *word) {
    listRewind(rows);
    while (!listEnd(rows)) {
        if (strcmp(static_cast<ProcessConfigRecord *>(listGet(rows))->config, word) == 0) return "yes";
    }
    return "no";
}

// Runs the configured exit of the action's slot; see txsteps.h.
int txUserExit(const char *action, int type, std::initializer_list<const char *> args, char *msgBuff) {
    int index = actionNameIndex(action);
    if (index < 0 || configExits[index][type] == nullptr) return 0;
    lastUserExit = type;
    const char *a[TX_EXIT_ARGS_MAX] = {};
    size_t n = 0;
    for (const char *arg : args) {
        if (n < TX_EXIT_ARGS_MAX - 2) a[n++] = argText(arg);
    }
    std::string verbose = std::to_string(isVerbose());
    a[n++] = effectiveUser.login;
    a[n++] = verbose.c_str();
    return userExit(msgBuff, configExits[index][type], a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                    a[10], a[11], a[12], a[13], a[14], a[15], a[16], a[17], a[18], a[19],
                    static_cast<const char *>(nullptr));
}

// Opens a new control file in the queue.
// Reads after the last commit without the write lock; see txsteps.h.
void txReadsFromHere() { dbTransactionMode(DB_TX_READ); }

TxNotice::TxNotice() : open(notifyInit() == 0) {}

// Adds a "U" line.
TxNotice &TxNotice::user(int id) {
    if (open) notifyAddUserId(id);
    return *this;
}

// Adds a "C" line.
TxNotice &TxNotice::subscribers(int compId, const char *action) {
    if (open) notifyAddSubscribers(compId, action);
    return *this;
}

// Strikes the acting user and publishes the notification.  A notification
// that cannot be queued (logged by the queue writer) leaves the change as
// it is: the user who made it is told so by warning 1928 beside its
// success, in the request's message buffer.
void TxNotice::send(const char *text, bool strikeActing) {
    bool queued = open;
    if (open && strikeActing) notifyRemoveAddress(effectiveUser.address);
    if (open) queued = notifySend(text) == 0;
    open = false;
    if (!queued && netState.msgBuff) msgLoad(netState.msgBuff, 1928);
}

// The width test of checkNameWidth and checkTextWidth.
static int checkWidth(const char *value, size_t size, int message, char *msgBuff) {
    if (value == nullptr) return 0;
    size_t n = strlen(value);
    if (n < size) return 0;
    return msgLoad(msgBuff, message, static_cast<int>(n), static_cast<int>(size - 1));
}

// The width checks of a name (1153) and of any other text (1154).
int checkNameWidth(const char *value, size_t size, char *msgBuff) { return checkWidth(value, size, 1153, msgBuff); }
int checkTextWidth(const char *value, size_t size, char *msgBuff) { return checkWidth(value, size, 1154, msgBuff); }

// The width check of a name of the name table; see txsteps.h.
int checkNameOf(NameKind kind, const char *value, char *msgBuff) {
    return checkNameWidth(value, static_cast<size_t>(nameLimit(kind)), msgBuff);
}

// The length check of a coded value, then its lookup; see txsteps.h.
int resolveCodedValue(NameKind kind, const char *type, const char *value, char *name, char *msgBuff) {
    if (int rc = checkNameOf(kind, value, msgBuff); rc != 0) return rc;
    return configResolve(type, value, name, msgBuff);
}

// Refuses text that is no multibyte string of the locale.
int checkLocaleText(const char *text, char *msgBuff) {
    if (text == nullptr) return 0;
    mbstate_t state{};
    const char *p = text;
    if (mbsrtowcs(nullptr, &p, 0, &state) == static_cast<size_t>(-1)) return msgLoad(msgBuff, 1156);
    return 0;
}

// Counts the characters of a valid multibyte text.
size_t characterCount(const char *text) {
    mbstate_t state{};
    const char *p = text;
    size_t n = mbsrtowcs(nullptr, &p, 0, &state);
    return n == static_cast<size_t>(-1) ? strlen(text) : n;
}

// True for a name that can be one directory below maps/.
bool isPathComponent(const char *name) {
    return given(name) && name[0] != '.' && strchr(name, '/') == nullptr;
}

// Loads message 214 with the client's value escaped whole; see txsteps.h.
int refuseValue(const char *value, char *msgBuff) {
    char shown[TX_SHOWN_SIZE];
    return msgLoad(msgBuff, 214, textEscape(argText(value), shown, sizeof shown));
}

// Loads message 1851 for the name with an excerpt from the byte offset on,
// every character that no name holds escaped; see checkNameCharacters.
static int refuseName(const char *name, size_t offset, char *msgBuff) {
    char excerpt[16];
    return msgLoad(msgBuff, 1851, textExcerpt(name, offset, TEXT_NAME, excerpt, sizeof excerpt));
}

// Refuses names that are no single directory name; see txsteps.h.  The
// characters come first, so that the excerpt of a '/' or a leading '.' never
// holds a character that the user's terminal would act on.
int checkPathComponent(const char *name, char *msgBuff) {
    if (!given(name)) return msgLoad(msgBuff, 214, "");
    if (int rc = checkNameCharacters(name, msgBuff); rc != 0) return rc;
    const char *slash = strchr(name, '/');
    if (slash != nullptr) return refuseName(name, static_cast<size_t>(slash - name), msgBuff);
    // ".", ".." and every other name of a hidden entry.
    if (name[0] == '.') return refuseName(name, 0, msgBuff);
    return 0;
}

// Refuses what no name may hold (textcheck.h); see txsteps.h.  The name is
// read character by character as UTF-8, the server's characters in every
// locale it runs in, so that a byte of a multibyte character is never taken
// for '|' and a name that no client could show or find again is never
// stored.
int checkNameCharacters(const char *name, char *msgBuff) {
    size_t offset = 0;
    if (textFault(name, TEXT_NAME, 0, &offset) == TEXT_GOOD) return 0;
    return refuseName(name, offset, msgBuff);
}

// The width and character tests of a name; see txsteps.h.
int checkNewName(const char *name, size_t size, char *msgBuff) {
    if (int rc = checkNameWidth(name, size, msgBuff); rc != 0) return rc;
    return checkNameCharacters(name, msgBuff);
}

// Refuses what a text may not hold; see txsteps.h.
int checkTextCharacters(const char *text, bool lines, char *msgBuff) {
    TextKind kind = lines ? TEXT_LINES : TEXT_LINE;
    size_t offset = 0;
    if (textFault(text, kind, 0, &offset) == TEXT_GOOD) return 0;
    char excerpt[16];
    return msgLoad(msgBuff, 1850, textExcerpt(text, offset, kind, excerpt, sizeof excerpt));
}

// The width and character tests of a text; see txsteps.h.
int checkNewText(const char *text, size_t size, bool lines, char *msgBuff) {
    if (int rc = checkTextWidth(text, size, msgBuff); rc != 0) return rc;
    return checkTextCharacters(text, lines, msgBuff);
}

// The tests of remarks; see txsteps.h.
int checkRemarks(const char *remarks, char *msgBuff) {
    if (int rc = checkLocaleText(remarks, msgBuff); rc != 0) return rc;
    return checkTextCharacters(remarks, true, msgBuff);
}

// Whether a new path name may be stored; see txsteps.h.
bool isNewPathName(const char *path) {
    return pathNameCheck(path) == 0 && textFault(path, TEXT_NAME, 0, nullptr) == TEXT_GOOD;
}
