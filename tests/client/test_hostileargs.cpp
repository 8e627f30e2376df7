// Hostile names and texts on the command lines of the clients, run as
// programs against the stand-in server in a UTF-8 locale: a value that the
// server would refuse for its characters (a name about to be stored, a
// description, remarks, a field's value) is refused before any connection
// is made, with the refused character escaped in every message and never
// written as it is; a name that only finds a stored object goes to the
// server as it is, so that names stored under an older rule stay usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clienttest.h"
#include "cmd.h"
#include "msg.h"
#include "standin.h"
#include "textcheck.h"

namespace {

using Strings = std::vector<std::string>;
using Lines = std::vector<std::string>;

// A hostile value and what it is called.
struct Hostile {
    const char *what;
    std::string value;
};

// Names that no object may be given and that the command itself lets
// through the locale (valid UTF-8).
const std::vector<Hostile> hostileNames = {
    {"carriage return", "k\rm"},
    {"escape", "k\x1b[2Jm"},
    {"delete", "k\x7fm"},
    {"C1 next line", "k\xc2\x85m"},
    {"C1 control sequence introducer", "k\xc2\x9bm"},
    {"line separator", "k\xe2\x80\xa8m"},
    {"paragraph separator", "k\xe2\x80\xa9m"},
    {"no-break space", "k\xc2\xa0m"},
    {"ideographic space", "k\xe3\x80\x80m"},
    {"em space", "k\xe2\x80\x83m"},
    {"zero-width space", "k\xe2\x80\x8bm"},
    {"right-to-left override", "k\xe2\x80\xaem"},
    {"word joiner", "k\xe2\x81\xa0m"},
    {"byte-order mark", "k\xef\xbb\xbfm"},
    {"soft hyphen", "k\xc2\xadm"},
    {"field separator", "k|m"},
};

// Texts that no description, abstract or remark may hold.
const std::vector<Hostile> hostileTexts = {
    {"carriage return", "one\rtwo"},
    {"escape", "one\x1b]0;x\x07two"},
    {"delete", "one\x7ftwo"},
    {"C1 next line", "one\xc2\x85two"},
    {"C1 string terminator", "one\xc2\x9ctwo"},
    {"line separator", "one\xe2\x80\xa8two"},
    {"form feed", "one\ftwo"},
};

// The messages of a refused new name: 1851 with the excerpt from the refused
// character, 214 with the whole value, both escaped.
std::string nameRefusal(const std::string &value) {
    size_t at = 0;
    EXPECT_NE(textFault(value.c_str(), TEXT_NAME, 0, &at), TEXT_GOOD) << value;
    char excerpt[16], shown[CMD_SHOWN_SIZE];
    std::string out = msgGet(1851, textExcerpt(value.c_str(), at, TEXT_NAME, excerpt, sizeof excerpt));
    return out + msgGet(214, cmdEscape(value.c_str(), shown, sizeof shown));
}

// The messages of a refused text of kind: 1850 with the excerpt from the
// refused character, then 215 (a flag's text) or 214 (a field's value).
std::string textRefusal(const std::string &value, TextKind kind, int then) {
    size_t at = 0;
    EXPECT_NE(textFault(value.c_str(), kind, 0, &at), TEXT_GOOD) << value;
    char excerpt[16], shown[CMD_SHOWN_SIZE];
    std::string out = msgGet(1850, textExcerpt(value.c_str(), at, kind, excerpt, sizeof excerpt));
    if (then == 215) return out + msgGet(215, textExcerpt(value.c_str(), 0, TEXT_NAME, excerpt, sizeof excerpt));
    return out + msgGet(214, cmdEscape(value.c_str(), shown, sizeof shown));
}

// The arguments of line with every "$V" replaced by value.
Strings withValue(const Strings &line, const std::string &value) {
    Strings out;
    for (std::string word : line) {
        for (size_t at; (at = word.find("$V")) != std::string::npos;) word.replace(at, 2, value);
        out.push_back(word);
    }
    return out;
}

class HostileArgs : public ::testing::Test {
  protected:
    StandIn server;

    void TearDown() override {
        if (server.pid > 0) standinFinish(&server, 0);
    }
    // Runs the program of build/bin with args and "-family <stand-in>" in a
    // new stand-in.
    RunResult run(const Strings &line, const std::string &value) {
        server = StandIn();
        EXPECT_EQ(standinStart(&server), 0);
        Strings args = withValue(Strings(line.begin() + 1, line.end()), value);
        args.push_back("-family");
        args.push_back(standinAddress(server));
        return runProgram(std::string(BIN_DIR) + "/" + line[0], args, {});
    }
    // The stand-in's log when no connection is expected: empty.
    Lines receivedNothing() { return standinFinish(&server, 0); }
    // The stand-in's log of its one connection.
    Lines received() { return standinFinish(&server); }

    // Runs line with every value and expects each refused before anything
    // was sent, with the messages that expected makes of the last argument
    // of the line, and no refused character written as it is: standard
    // error holds no control but the newlines of the messages, nor the
    // refused characters between the value's first and last letters.
    template <typename Expected>
    void refusedBeforeSending(const std::vector<Strings> &lines, const std::vector<Hostile> &values,
                              Expected expected) {
        for (const Hostile &h : values) {
            size_t edge = h.value.rfind("one", 0) == 0 ? 3 : 1;
            std::string middle = h.value.substr(edge, h.value.size() - 2 * edge);
            for (const Strings &line : lines) {
                std::string shown;
                for (const std::string &w : line) shown += w + " ";
                SCOPED_TRACE(shown + ": " + h.what);
                RunResult r = run(line, h.value);
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, expected(withValue({line.back()}, h.value)[0]));
                for (unsigned char c : r.err) {
                    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << static_cast<int>(c);
                }
                if (middle != "|") EXPECT_EQ(r.err.find(middle), std::string::npos) << r.err;
                EXPECT_EQ(receivedNothing(), Lines{});
            }
        }
    }
};

TEST_F(HostileArgs, ANameAboutToBeStoredIsRefusedBeforeAnythingIsSent) {
    // Each line ends with the argument that carries the value.
    const std::vector<Strings> lines = {
        {"Component", "-parent", "root", "-process", "none", "-create", "$V"},
        {"Component", "-modify", "lib", "-name", "$V"},
        {"User", "-address", "u@localhost", "-create", "$V"},
        {"User", "-modify", "alice", "-login", "$V"},
        {"User", "-create", "u2", "-address", "$V@localhost"},
        {"Host", "-login", "alice", "-create", "$V@localhost"},
        {"Release", "-component", "root", "-process", "none", "-create", "$V"},
        {"Release", "-modify", "r1", "-name", "$V"},
        {"Release", "-create", "r2", "-component", "root", "-process", "none", "-tester", "t", "-environment", "$V"},
        {"Level", "-release", "r1", "-create", "$V"},
        {"Level", "-modify", "l1", "-release", "r1", "-name", "$V"},
        {"Environment", "-release", "r1", "-tester", "t", "-create", "$V"},
        {"Defect", "-modify", "1", "-name", "$V"},
        {"Defect", "-open", "-component", "root", "-remarks", "fine", "-environment", "$V"},
        {"Defect", "-open", "-component", "root", "-remarks", "fine", "-level", "$V"},
        {"Track", "-modify", "-defect", "1", "-release", "r1", "-target", "$V"},
        {"File", "-release", "r1", "-component", "root", "-create", "$V"},
        {"File", "-rename", "old.c", "-release", "r1", "-name", "$V"},
    };
    refusedBeforeSending(lines, hostileNames,
                         [](const std::string &arg) { return nameRefusal(arg); });
}

TEST_F(HostileArgs, ATextThatTheServerWouldRefuseIsRefusedBeforeAnythingIsSent) {
    struct Line {
        Strings args;
        TextKind kind;
        int then;  // 215 for a flag's text, 214 for a field's value
    };
    const std::vector<Line> lines = {
        {{"Component", "-create", "c2", "-parent", "root", "-process", "none", "-description", "$V"}, TEXT_LINE, 215},
        {{"Release", "-modify", "r1", "-description", "$V"}, TEXT_LINE, 215},
        {{"User", "-modify", "alice", "-name", "$V"}, TEXT_LINE, 215},
        {{"User", "-modify", "alice", "-area", "$V"}, TEXT_LINE, 215},
        {{"Defect", "-open", "-component", "root", "-remarks", "fine", "-abstract", "$V"}, TEXT_LINE, 215},
        {{"Defect", "-modify", "1", "-reference", "$V"}, TEXT_LINE, 215},
        {{"Defect", "-open", "-component", "root", "-remarks", "$V"}, TEXT_LINES, 215},
        {{"File", "-checkin", "a.c", "-release", "r1", "-remarks", "$V"}, TEXT_LINES, 215},
        {{"Size", "-create", "-feature", "1", "-release", "r1", "-component", "root", "-sizing", "$V"}, TEXT_LINES,
         215},
        // A configurable field's value: a word of one line.
        {{"User", "-modify", "alice", "-shoesize", "$V"}, TEXT_LINE, 214},
    };
    for (const Line &l : lines) {
        refusedBeforeSending({l.args}, hostileTexts,
                             [&](const std::string &arg) { return textRefusal(arg, l.kind, l.then); });
    }
}

TEST_F(HostileArgs, ANameThatFindsAStoredObjectIsSentAsItIs) {
    // Names that an older server let through: they name the object to view,
    // change or delete, or the parent, owner or component a call refers to.
    const std::vector<Hostile> legacy = {
        {"line separator", "k\xe2\x80\xa8m"},
        {"no-break space", "n\xc2\xa0m"},
        {"zero-width space", "z\xe2\x80\x8bm"},
        {"right-to-left mark", "r\xe2\x80\x8fm"},
        {"carriage return", "x\ry"},
        {"delete", "x\x7fy"},
        {"C1 next line", "x\xc2\x85y"},
        {"escape", "x\x1b[7mREV"},
    };
    const struct {
        Strings args;
        Lines call;  // the call packet and its arguments, the value as "$V"
    } lines[] = {
        {{"Component", "-view", "$V"}, {"C 28,2100", "S $V", "L 0"}},
        {{"Component", "-delete", "$V"}, {"C 25,2100", "S $V"}},
        {{"Component", "-modify", "$V", "-description", "kept"}, {"C 26,2100", "S $V", "S ", "S ", "S kept", "S "}},
        {{"User", "-view", "$V"}, {"C 23,2100", "S $V", "L 0"}},
        {{"User", "-delete", "$V"}, {"C 20,2100", "S $V"}},
        {{"Release", "-delete", "$V"}, {"C 82,2100", "S $V"}},
        {{"Host", "-delete", "$V@localhost", "-login", "$V"}, {"C 60,2100", "S $V", "S $V@localhost"}},
    };
    for (const Hostile &h : legacy) {
        for (const auto &l : lines) {
            SCOPED_TRACE(l.args[0] + " " + l.args[1] + ": " + h.what);
            RunResult r = run(l.args, h.value);
            EXPECT_EQ(r.status, 0) << r.err;
            Lines log = received();
            Lines call = withValue(l.call, h.value);
            ASSERT_GE(log.size(), 5u + call.size());
            EXPECT_EQ(Lines(log.begin() + 5, log.begin() + 5 + static_cast<long>(call.size())), call);
        }
    }
    // '|' no stored name holds: refused here too, and so are the controls
    // of a name about to be stored.
    RunResult r = run({"Component", "-view", "$V"}, "k|m");
    EXPECT_EQ(r.status, 1);
    std::string refusal = msgGet(1851, "|m");
    EXPECT_EQ(r.err, refusal + msgGet(214, "k|m"));
    EXPECT_EQ(receivedNothing(), Lines{});
    // Nor does a text of one line: it is one field of a raw report line.
    r = run({"Component", "-modify", "lib", "-description", "$V"}, "one two|three");
    EXPECT_EQ(r.status, 1);
    refusal = msgGet(1850, "|three");
    EXPECT_EQ(r.err.substr(0, refusal.size()), refusal) << r.err;
    EXPECT_EQ(receivedNothing(), Lines{});
    r = run({"Component", "-modify", "lib", "-name", "$V"}, "k\x1b[2Jm");
    EXPECT_EQ(r.status, 1);
    refusal = msgGet(1851, "\\u001b[2Jm");
    EXPECT_EQ(r.err, refusal + msgGet(214, "k\\u001b[2Jm"));
    EXPECT_EQ(receivedNothing(), Lines{});
}

TEST_F(HostileArgs, WhatTheServerTakesIsTakenHere) {
    const struct {
        Strings args;
        const char *value;
    } lines[] = {
        // A blank and letters of other scripts in a new name.
        {{"Component", "-create", "$V", "-parent", "root", "-process", "none"}, "k m"},
        {{"User", "-modify", "alice", "-login", "$V"}, "\xc3\xa9l\xc3\xa8ve"},
        // A no-break space in a description, newlines, tabs and '|' in
        // remarks.
        {{"Component", "-modify", "lib", "-description", "$V"}, "one\xc2\xa0two"},
        {{"Defect", "-open", "-component", "root", "-abstract", "fine", "-remarks", "$V"}, "one|two"},
        {{"Defect", "-open", "-component", "root", "-abstract", "fine", "-remarks", "$V"}, "line one\n\tline two"},
        // A where clause is the server's to judge.
        {{"Report", "-view", "DefectView", "-where", "$V"}, "name = 'a'\n and\tstate = 'open'"},
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(l.args[0] + " " + l.args[1]);
        RunResult r = run(l.args, l.value);
        EXPECT_EQ(r.status, 0) << r.err;
        Lines log = received();
        EXPECT_GT(log.size(), 5u);
    }
}

}  // namespace
