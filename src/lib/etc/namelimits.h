// namelimits.h - the longest name of each kind of object, as one table that
// every client's flag table and the server's checks read, so that a name one
// command takes is never refused by another before it reaches the server.
// Each limit is the reader's (characters plus one): the width of the
// database column that holds the name, where the record's definition gives
// it.  The server asserts every row against its columns (txsteps.cpp) and
// refuses a longer name through checkNameOf; a client flag that carries such
// a name takes the row's limit (nameLimit), and so does every check of a
// client routine that reads the name from elsewhere (TAVO_RELEASE).
#pragma once

// The kinds of names that the commands pass on.
enum NameKind {
    NAME_ITEM,
    NAME_ENVIRONMENT,
    NAME_LEVEL,
    NAME_RELEASE,
    NAME_COMPONENT,
    NAME_ANSWER,
    NAME_PREFIX,
    NAME_SEVERITY,
    NAME_LOGIN,
    NAME_PROCESS,
    NAME_AUTHORITY,
    NAME_INTEREST,
    NAME_LEVEL_TYPE,
    NAME_VIEW,
    NAME_AREA,
    NAME_REFERENCE,
    NAME_KINDS
};

struct NameLimit {
    NameKind kind;
    const char *what;
    int limit;  // characters plus one
};

inline constexpr NameLimit nameLimits[] = {
    {NAME_ITEM, "defect or feature", 32},
    {NAME_ENVIRONMENT, "environment", 32},
    {NAME_LEVEL, "level", 32},
    {NAME_RELEASE, "release", 32},
    {NAME_COMPONENT, "component", 64},
    {NAME_ANSWER, "answer", 32},
    {NAME_PREFIX, "prefix", 32},
    {NAME_SEVERITY, "severity", 32},
    {NAME_LOGIN, "login", 32},            // the family's login, within the system's own (32)
    {NAME_PROCESS, "process", 32},
    {NAME_AUTHORITY, "authority group", 32},
    {NAME_INTEREST, "interest group", 32},
    {NAME_LEVEL_TYPE, "level type", 32},
    {NAME_VIEW, "report view", 32},       // a table or view of the registry, by its key
    {NAME_AREA, "user's area", 32},       // a text of one line, blanks allowed
    {NAME_REFERENCE, "reference", 32},    // of a defect or feature, a text of one line
};
static_assert(sizeof nameLimits / sizeof nameLimits[0] == NAME_KINDS, "one row per kind");

// True when every row stands at its kind's place.
constexpr bool nameLimitsInOrder() {
    for (int k = 0; k < NAME_KINDS; k++) {
        if (nameLimits[k].kind != k) return false;
    }
    return true;
}
static_assert(nameLimitsInOrder(), "rows in kind order");

// The reader's limit of a kind of name.
constexpr int nameLimit(NameKind kind) { return nameLimits[kind].limit; }

inline constexpr int ITEM_NAME_LIMIT = nameLimit(NAME_ITEM);
inline constexpr int ENV_NAME_LIMIT = nameLimit(NAME_ENVIRONMENT);
inline constexpr int LEVEL_NAME_LIMIT = nameLimit(NAME_LEVEL);
inline constexpr int RELEASE_NAME_LIMIT = nameLimit(NAME_RELEASE);
inline constexpr int COMPONENT_NAME_LIMIT = nameLimit(NAME_COMPONENT);
inline constexpr int ANSWER_NAME_LIMIT = nameLimit(NAME_ANSWER);
inline constexpr int PREFIX_NAME_LIMIT = nameLimit(NAME_PREFIX);
inline constexpr int SEVERITY_NAME_LIMIT = nameLimit(NAME_SEVERITY);
inline constexpr int LOGIN_NAME_LIMIT = nameLimit(NAME_LOGIN);
inline constexpr int PROCESS_NAME_LIMIT = nameLimit(NAME_PROCESS);
inline constexpr int AUTHORITY_NAME_LIMIT = nameLimit(NAME_AUTHORITY);
inline constexpr int INTEREST_NAME_LIMIT = nameLimit(NAME_INTEREST);
inline constexpr int LEVEL_TYPE_NAME_LIMIT = nameLimit(NAME_LEVEL_TYPE);
inline constexpr int VIEW_NAME_LIMIT = nameLimit(NAME_VIEW);
inline constexpr int AREA_NAME_LIMIT = nameLimit(NAME_AREA);
inline constexpr int REFERENCE_NAME_LIMIT = nameLimit(NAME_REFERENCE);

// The texts that the server stores in a column of their own, which the
// clients hold to that column's bytes as the server does: a flag or a field
// that takes such a text refuses one byte more before anything is sent.
// chars is the reader's limit in characters (plus one, what a flag table
// or a field takes); column is the column's width (bytes plus one);
// message the server's refusal of a text its column cannot hold (1153 for
// one it checks as a name, 1154 for any other), which the clients give
// too.  The server asserts every row against its columns (txsteps.cpp).
enum ColumnText {
    COLTEXT_AREA,         // a user's area
    COLTEXT_REFERENCE,    // a defect's or feature's reference
    COLTEXT_ABSTRACT,     // a defect's or feature's abstract
    COLTEXT_SIZING,       // a sizing's text
    COLTEXT_FULL_NAME,    // a user's full name
    COLTEXT_ADDRESS,      // a user's mail address
    COLTEXT_TARGET,       // a track's target
    COLTEXT_DESCRIPTION,  // a release's or component's description
    COLTEXT_REMARKS,      // the remarks of a defect's or feature's note or of a file's version
    COLUMN_TEXTS
};

struct ColumnTextWidth {
    ColumnText kind;
    const char *what;
    int chars;   // characters plus one
    int column;  // bytes plus one
    int message; // the width message: 1153 (a name) or 1154 (a text)
};

inline constexpr ColumnTextWidth columnTexts[] = {
    {COLTEXT_AREA, "user's area", nameLimit(NAME_AREA), nameLimit(NAME_AREA), 1154},
    {COLTEXT_REFERENCE, "reference", nameLimit(NAME_REFERENCE), nameLimit(NAME_REFERENCE), 1154},
    {COLTEXT_ABSTRACT, "abstract", 128, 128, 1154},
    {COLTEXT_SIZING, "sizing", 128, 128, 1154},
    {COLTEXT_FULL_NAME, "full name", 64, 64, 1154},
    {COLTEXT_ADDRESS, "mail address", 160, 160, 1154},
    {COLTEXT_TARGET, "target", 32, 32, 1153},
    {COLTEXT_DESCRIPTION, "description", 64, 128, 1154},  // 63 characters of up to two bytes
    {COLTEXT_REMARKS, "remarks", 32000, 32000, 1154},
};
static_assert(sizeof columnTexts / sizeof columnTexts[0] == COLUMN_TEXTS, "one row per text");

// True when every row stands at its text's place and takes no more
// characters than its column holds bytes.
constexpr bool columnTextsInOrder() {
    for (int k = 0; k < COLUMN_TEXTS; k++) {
        if (columnTexts[k].kind != k || columnTexts[k].chars > columnTexts[k].column) return false;
    }
    return true;
}
static_assert(columnTextsInOrder(), "rows in text order, no more characters than bytes");

// The reader's limit of a text in characters, and its column's width.
constexpr int textChars(ColumnText kind) { return columnTexts[kind].chars; }
constexpr int textColumn(ColumnText kind) { return columnTexts[kind].column; }
// The message of a text one byte longer than its column holds.
constexpr int textMessage(ColumnText kind) { return columnTexts[kind].message; }
