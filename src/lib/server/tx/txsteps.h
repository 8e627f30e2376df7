// txsteps.h - the steps that the administration transactions share around
// their own work: the texts of absent arguments, the user exits of slots 1
// and 2, the notification of a change, and the checks that keep a client's
// text within what the database and the file system can hold.
//
// Used only inside the transactions library; every function runs in the
// worker within the request's database transaction.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "namelimits.h"

struct List;

// The text of an argument as the status line, the audit line and the user
// exits get it: the empty string for an absent one.
inline const char *argText(const char *text) { return text ? text : ""; }

// True when the client gave the argument (neither absent nor empty).
inline bool given(const char *text) { return text != nullptr && text[0] != '\0'; }

// A point inside a transaction where the test build's daemon may hold the
// worker, called with the point's name ("TrackCreate": after the new
// track's id is committed, before the item is read again).  NULL in the
// installed daemon; tavod-test sets it (tavod.cpp).
extern void (*txTestHold)(const char *point);

// True for the word "yes" only (the switches and flags of the records).
inline bool isYes(const char *value) { return value != nullptr && strcmp(value, "yes") == 0; }

// "yes" when one of the process rows (ProcessConfigRecord items) has word,
// else "no": the sub-process question of the component and release
// processes.
const char *qrySubProc(List *rows, const char *word);

// True when the acting user of the session is a superuser ("yes").
bool actingSuperUser();

// Runs the user exit of slot type (USER_EXIT_CHECKED or USER_EXIT_COMMITTED)
// of action when the family configured one: lastUserExit is set to type, and
// the program gets args (NULL passed as "") followed by the acting user's
// login and the verbose flag as "0" or "1".  Returns 0 when there is no exit
// or it succeeded, else the exit's message number (its output and message
// are in msgBuff).
int txUserExit(const char *action, int type, std::initializer_list<const char *> args, char *msgBuff);

// Called after a changing transaction's last commit when all that remains
// only reads (its notifications, the owner's notice): the reads then run
// without the write lock, so other writers are not held up behind them.
// The request frame sets the mode again for the next call.
void txReadsFromHere();

// One notification being put together after a commit: users by id, the
// subscribers of a component for an action, and the mail text; the acting
// user's own address is struck from the recipients when it is sent.  A
// notification that cannot be queued is logged by the queue writer and
// never fails the transaction.
class TxNotice {
  public:
    TxNotice();
    TxNotice(const TxNotice &) = delete;
    TxNotice &operator=(const TxNotice &) = delete;
    // Adds the user of id.
    TxNotice &user(int id);
    // Adds the subscribers of component compId for action.
    TxNotice &subscribers(int compId, const char *action);
    // Queues the notification with text, without the acting user's address
    // unless strikeActing is false; one that cannot be queued appends
    // warning 1928 to the request's message buffer.
    void send(const char *text, bool strikeActing = true);

  private:
    bool open;  // the control file was created
};

// Refuses a value that does not fit a text column of size bytes (size - 1
// bytes of text): message 1153 (a name) or 1154 (any other text) with the
// value's byte count and the most the column holds.  NULL fits.  Returns 0
// or the message number.
int checkNameWidth(const char *value, size_t size, char *msgBuff);
int checkTextWidth(const char *value, size_t size, char *msgBuff);

// Refuses a name of kind that is longer than the name table's row
// (namelimits.h) lets every command send: checkNameWidth (1153) at the
// row's limit, which is the width of the column that stores the name.
// Every server check of such a name's length goes through here.  NULL
// fits.  Returns 0 or 1153.
int checkNameOf(NameKind kind, const char *value, char *msgBuff);

// Resolves a coded value of kind (an answer, a prefix, a severity) against
// the configuration values of type, after checkNameOf: 0 with the full
// value in name (CONFIG_NAME_SIZE bytes), or 1153 for a value longer than
// any command may send, else configResolve's refusal (352, 353, 366).
// NULL takes the type's default.
int resolveCodedValue(NameKind kind, const char *type, const char *value, char *name, char *msgBuff);

// Refuses text that holds a byte sequence that is no character of the
// current locale (message 1156), so that counting or splitting it by
// characters cannot end the process.  NULL passes.  Returns 0 or 1156.
int checkLocaleText(const char *text, char *msgBuff);

// The number of characters of text in the current locale (text must have
// passed checkLocaleText).
size_t characterCount(const char *text);

// Refuses a name that holds what no name may (textcheck.h: '|', a control
// character, a Unicode separator but the blank or a format character, bytes
// that are no UTF-8 character): message 1851 with an excerpt of the name from
// that character on, the refused characters written as \uNNNN (bytes that
// are no UTF-8 as \xNN).  The
// database stores '|', tab and newline changed ('|' as '!', both as a blank)
// while lookups use the name as sent, so a name holding one could never be
// found again and a second one would meet the unique index; the others look
// like a blank or nothing at all.  Only names that are about to be stored
// (a creation, a rename) are tested: a name already stored stays found by
// its own text.  NULL passes.  Returns 0 or 1851.
int checkNameCharacters(const char *name, char *msgBuff);

// checkNameWidth (1153) for a column of size bytes, then
// checkNameCharacters (1851).  NULL passes.  Returns 0, 1153 or 1851.
int checkNewName(const char *name, size_t size, char *msgBuff);

// Refuses a text (a description, abstract, remark or note) that holds a
// control character, a line or paragraph separator or bytes that are no
// UTF-8 character (message 1850 with an excerpt from that character on);
// lines allows newline and tab, for the texts of lines.  NULL passes.
// Returns 0 or 1850.
int checkTextCharacters(const char *text, bool lines, char *msgBuff);

// checkTextWidth (1154) for a column of size bytes, then
// checkTextCharacters.  NULL passes.  Returns 0, 1154 or 1850.
int checkNewText(const char *text, size_t size, bool lines, char *msgBuff);

// True when path may be stored as a new file path: the rule of the PATH
// table (pathNameCheck: relative, no empty, "." or ".." component, within
// the column) and the characters of a name (textcheck.h: no control, '|',
// Unicode separator or format character, valid UTF-8).  Paths already
// stored are looked up as they are.
bool isNewPathName(const char *path);

// The tests of the remarks of a change, a text of lines: checkLocaleText
// (1156), then checkTextCharacters (1850).  NULL passes.
int checkRemarks(const char *remarks, char *msgBuff);

// The size of the escaped form of a client's value in a message.
constexpr size_t TX_SHOWN_SIZE = 512;

// Refuses a value that a client sent: message 214 with the value escaped
// whole (textEscape), so that a control in it never reaches the user's
// terminal.  NULL shows as empty.  Returns 214.
int refuseValue(const char *value, char *msgBuff);

// True when name can be the name of one directory below maps/: not empty,
// not beginning with '.' (".", ".." and hidden names), without a '/'.
bool isPathComponent(const char *name);

// Refuses a release or level name that cannot be the name of a directory
// below maps/ of the family home: message 214 for an absent or empty name,
// the character test of checkNameCharacters, then 1851 for a name holding a
// '/' (an excerpt from the '/' on) and for a name beginning with '.' (".",
// ".." and hidden names; an excerpt from the start), both escaped.
// Returns 0, 214 or 1851.
int checkPathComponent(const char *name, char *msgBuff);
