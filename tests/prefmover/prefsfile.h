// prefsfile.h - reading a preference file back in the tests: its entries
// as the resource writer puts them, one "*key:\tvalue" a line.
#pragma once

#include <map>
#include <string>

// The entries of a preference file's text, by key (without the "*"); a line
// of another form is a test failure.
std::map<std::string, std::string> prefEntries(const std::string &text);
// The value of key, or "(absent)".
std::string prefValue(const std::map<std::string, std::string> &entries, const std::string &key);
