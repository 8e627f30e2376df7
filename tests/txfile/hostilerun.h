// hostilerun.h - what the tests of commands under hostile input and two
// clients at once share: texts as one word for /bin/sh, bytes as hex for
// comparisons in SQL, the lines of an output, and command lines started in
// the background whose output and exit status land in files of a scratch
// directory.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "family.h"
#include "shellfixture.h"

namespace hostile {

// Splits text into its lines.
inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A text as one word for /bin/sh.
inline std::string quoted(const std::string &text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The bytes of text in upper-case hex, as SQL's hex() writes them.
inline std::string hex(const std::string &text) {
    std::string h;
    char b[3];
    for (unsigned char c : text) {
        snprintf(b, sizeof b, "%02X", c);
        h += b;
    }
    return h;
}

// The shell line that runs command in the background in dir, its standard
// output, standard error and exit status going to dir/tag.out, .err, .rc
// (at most 60 seconds, standard input empty).  The background part holds
// none of the calling shell's pipes, so the call returns at once.
inline std::string backgroundLine(const std::string &dir, const std::string &tag, const std::string &command) {
    return "cd " + dir + " && (timeout 60 " + command + " >" + tag + ".out 2>" + tag + ".err; echo $? >" + tag +
           ".rc) </dev/null >/dev/null 2>&1 &";
}

// Waits up to timeoutMs for the background command of tag in dir to end
// and returns what it did (status -1 when it did not end), removing its
// status file so that the tag can be used again.
inline Shell backgroundResult(const std::string &dir, const std::string &tag, int timeoutMs = 60000) {
    namespace fs = std::filesystem;
    Shell r;
    std::string rc = dir + "/" + tag + ".rc";
    if (!waitFor(timeoutMs, [&] { return fs::exists(rc) && fs::file_size(rc) > 0; })) return r;
    auto text = [&](const std::string &suffix) {
        std::ifstream in(dir + "/" + tag + suffix);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    r.status = std::stoi(text(".rc"));
    r.out = text(".out");
    r.err = text(".err");
    fs::remove(rc);
    return r;
}

}  // namespace hostile
