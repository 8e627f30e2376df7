// prefsfile.h - reading a preference file back in the tests: its entries
// as the resource writer puts them, one "*key:\tvalue" a line.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// The entries of a preference file's text, by key (without the "*"); a line
// of another form is a test failure.
std::map<std::string, std::string> prefEntries(const std::string &text);
// The value of key, or "(absent)".
std::string prefValue(const std::map<std::string, std::string> &entries, const std::string &key);
// The value of key (loose binding) in the database that the resource
// manager's reader makes of text, escapes undone; "(absent)" when none.
std::string prefXrmValue(const std::string &text, const std::string &key);
// Values that the file's syntax must escape (backslashes, newlines, leading
// blanks and tabs, control and non-ASCII bytes), each with a key name.
const std::vector<std::pair<std::string, std::string>> &hostileValues();
