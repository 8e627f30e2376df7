// startup.h - tavod's start: the command line "tavod [-m] familyName [n]",
// the checks of the environment, the account and the sequence serials, the
// detaching, and the set-up that ends in the slot processes.
#pragma once

// The exit statuses of the starting process, one per cause, so that a start
// script can tell the causes apart.  The starting process ends only once the
// daemon serves (START_OK) or has failed: the daemon parent reports the
// status of its own checks back to it, and its messages with them.
enum StartStatus {
    START_OK = 0,                 // the daemon forked its last slot
    START_NO_BOARD = 1,           // no status board of the family's own
    // 103 to 106: the archive or restore program runs (archiveRestoreCheck)
    START_NO_DATABASE = 101,      // the login for the sequence check failed
    START_NFS_DISABLE = 107,      // TAVO_NFS_DISABLE not YES, yes, NO, no
    START_EXTRACT_SLEEP = 108,    // TAVO_EXTRACT_SLEEP not 0 to 2000
    START_EXTRACT_SLEEP_FS = 109, // TAVO_EXTRACT_SLEEP_FS not UNIX, DOS, ALL
    START_TRACE = 110,            // TAVO_TRACE not YES, yes, NO, no
    START_CHDIR = 111,            // cannot change to TAVO_EXTRACT_MOUNT_NAME or /tmp
    START_ROOT = 112,             // runs as root
    START_NO_VCTYPE = 113,        // TAVO_VCTYPE not set
    START_NOT_SCCS = 116,         // TAVO_VCTYPE neither sccs nor SCCS
    START_NO_HOME = 118,          // TAVO_HOME not set
    START_NO_SCLEAN = 119,        // TAVO_HOME/bin/sclean missing
    START_NO_VCBIN = 124,         // TAVO_VCBIN not set
    START_VCBIN_NOT_DIR = 125,    // TAVO_VCBIN not a directory
    START_NO_RMDEL = 126,         // TAVO_VCBIN/rmdel missing or not executable
    START_NO_ARGUMENT = 127,
    START_TOO_MANY_ARGUMENTS = 128,
    START_ONLY_OPTION = 129,      // the only argument is -m
    START_BAD_OPTION = 130,       // three arguments, the first not -m
    START_NO_LOGIN = 131,         // the family name is no login
    START_OTHER_UID = 132,        // the family login's uid is not ours
    START_DIGITS = 133,           // the family name is only digits
    START_N_RANGE_ERROR = 134,    // n too large for a long
    START_N_OUT_OF_RANGE = 135,   // n negative or above 256
    START_SEQUENCE = 136,         // a SEQUENCE serial is below an id
    START_NO_LISTENER = 137,      // netInit failed (the port is in use: a daemon runs)
    START_NO_USER_EXITS = 138,    // userExitInit failed
    START_EXTRACT_RELIABILITY = 139,
    START_LEVEL_SETTINGS = 140,   // TAVO_WSTRING_WITHOUT_LEVELNAME / TAVO_LEVEL_COMMIT_SHORT_CHECK
    START_NO_ACCEPT_SEMAPHORE = 141,  // the accept semaphore cannot be set up
    START_NO_DEVNULL = 142,       // /dev/null cannot be opened for the standard descriptors
    START_NO_UTF8 = 143,          // neither the environment's locale nor C.UTF-8 has UTF-8 characters
    START_LOGIN_TIMEOUT = 144,    // TAVO_LOGIN_TIMEOUT not 1 to 300
    START_FAMILY_RUNNING = 145,   // the family's lock is held: its daemon runs
    START_NO_FAMILY_LOCK = 146,   // the family's lock file cannot be opened or locked
    START_BINARY_THRESHOLD = 147, // TAVO_BINARY_THRESHOLD not 0 to 536870911
    START_VC_TIMEOUT = 148,       // TAVO_VCTIMEOUT not 1 to 31536000
    START_NOT_READY = 149,        // the daemon parent ended without reporting its start
    START_MOUNT_PROGRAM = 150,    // TAVO_MOUNT_PROGRAM / TAVO_UMOUNT_PROGRAM no absolute path
    START_FOREIGN_IPC = 151,      // an IPC object of the family's keys is another account's
    START_REPORT_MEMORY = 152,    // TAVO_REPORT_MEMORY not 1 to 65536
    START_FORK_PARENT = 201,      // the daemon parent cannot be forked
    START_FORK_SLOT = 202,        // a slot process cannot be forked
};

constexpr int MAX_SLOTS = 256;

// An environment setting that is only validated at start (the parts that use
// it read it again): the accepted words, or a numeric range when words is
// NULL.  A number is decimal digits only (no sign, no other character;
// blanks around it do not count).
struct EnvCheck {
    const char *name;
    const char *const *words;  // NULL-terminated; NULL for a range
    int low, high;             // the range of a numeric setting
    int message;               // on standard error and logged when the value is refused
    int status;                // the exit status then
};
extern const EnvCheck envChecks[11];

// tavod's main: runs the start and returns (or exits with) its status.
int tavodMain(int argc, char **argv);

// The sequence check of the start: 0, or START_SEQUENCE after messages
// 1638 and/or 1639 on standard error and in the log.  Needs an open
// database session.
int sequenceCheck();
