// hostilerun.h - what the tests of commands under hostile input and two
// clients at once share: texts as one word for /bin/sh, bytes as hex for
// comparisons in SQL, the lines of an output, and command lines started in
// the background whose output and exit status land in files of a scratch
// directory; and the fixture that the hostile runs start from.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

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

// A family served by tavod (ShellFixture) with a scratch directory of the
// test's files, and what the hostile runs do with it: commands run there
// (with env added to their environment), queries of the family's database,
// commands started in the background and waited for, tavod restarted with
// another number of slots.
class HostileShell : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        char pattern[] = "/tmp/hostileXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
        ShellFixture::TearDown();
    }
    // Runs line in the scratch directory.
    Shell run(const std::string &line) { return sh("cd " + dir + " && " + line, env); }
    // Writes a file of the scratch directory, making its directories.
    void write(const std::string &relative, const std::string &bytes) {
        std::filesystem::create_directories(std::filesystem::path(dir + "/" + relative).parent_path());
        std::ofstream(dir + "/" + relative, std::ios::binary) << bytes;
    }
    // The rows of a query, one line each ("|" between columns).
    std::vector<std::string> rows(const std::string &sql) {
        std::string out;
        EXPECT_EQ(familySql(family, sql, &out), 0) << sql << "\n" << out;
        return hostile::lines(out);
    }
    // The first row of a query ("" when there is none).
    std::string one(const std::string &sql) {
        auto r = rows(sql);
        return r.empty() ? "" : r[0];
    }
    // Starts command in the background in the scratch directory, its
    // output and exit status going to files named by tag.
    void start(const std::string &tag, const std::string &command) {
        Shell s = sh(hostile::backgroundLine(dir, tag, command), env);
        ASSERT_EQ(s.status, 0) << s.err;
    }
    // Waits up to timeoutMs for the background command of tag to end.
    Shell finish(const std::string &tag, int timeoutMs = 60000) { return hostile::backgroundResult(dir, tag, timeoutMs); }
    // Starts tavod with the given number of slots, tavodEnv added to its
    // environment (the fault injector's, faultEnvironment), and waits until
    // every slot is ready.
    void startTavod(int slots, const std::vector<std::string> &tavodEnv = {}) {
        TavodOptions options;
        options.env = tavodEnv;
        TavodStart started;
        ASSERT_EQ(tavodStart(family, {family.name, std::to_string(slots)}, &started, options), 0);
        ASSERT_EQ(started.status, 0) << started.err;
        ASSERT_EQ(tavodWaitReady(family, slots, 20000), 0);
    }
    // Restarts tavod with the given number of slots.
    void restart(int slots) {
        ASSERT_EQ(tavodStop(family), 0);
        startTavod(slots);
    }

    std::string dir;
    std::vector<std::string> env;  // added to the environment of every command
};
