// namelimits.h - the longest name of each kind of object, as one table that
// every client's flag table and the server's checks read, so that a name one
// command takes is never refused by another before it reaches the server.
// Each limit is the reader's (characters plus one): the width of the
// database column that holds the name.
#pragma once

// The kinds of names that the commands pass on.
enum NameKind { NAME_ITEM, NAME_ENVIRONMENT, NAME_LEVEL, NAME_KINDS };

struct NameLimit {
    NameKind kind;
    const char *what;
    int limit;  // characters plus one
};

inline constexpr NameLimit nameLimits[] = {
    {NAME_ITEM, "defect or feature", 32},
    {NAME_ENVIRONMENT, "environment", 32},
    {NAME_LEVEL, "level", 32},
};
static_assert(sizeof nameLimits / sizeof nameLimits[0] == NAME_KINDS, "one row per kind, in kind order");

// The reader's limit of a kind of name.
constexpr int nameLimit(NameKind kind) { return nameLimits[kind].limit; }

inline constexpr int ITEM_NAME_LIMIT = nameLimit(NAME_ITEM);
inline constexpr int ENV_NAME_LIMIT = nameLimit(NAME_ENVIRONMENT);
inline constexpr int LEVEL_NAME_LIMIT = nameLimit(NAME_LEVEL);
