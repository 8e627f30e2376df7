// The name table's limits as the users meet them: every command-line
// program that carries a release, component, environment, level, answer,
// prefix or severity name takes a name at its row's limit against a
// running tavod, and what one program made at the limit the others name;
// one character more, or a name of fewer characters that its column
// cannot hold, is refused by every program with the same two messages
// before it connects.  The server takes the same names over the
// wire and refuses one byte more with the width message.  The texts that
// the server stores in a column of their own (a user's area, full name and
// mail address, an item's reference and abstract, a sizing, a target, a
// description) are held to their columns' bytes alike, by the programs
// before they connect and by the server.
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msg.h"
#include "namelimits.h"
#include "rawclient.h"
#include "shellfixture.h"

namespace {

using NameLimits = ShellFixture;

// The names of the run by their key: the kind that limits each, and the
// text that fills it to the limit after its own first letters.
struct Name {
    const char *key;
    NameKind kind;
    const char *lead;
};
constexpr Name names[] = {
    {"C", NAME_COMPONENT, "comp"}, {"C2", NAME_COMPONENT, "dsrc"}, {"WC", NAME_COMPONENT, "wire"},
    {"R", NAME_RELEASE, "rapp"},   {"RL", NAME_RELEASE, "rlvl"},   {"RN", NAME_RELEASE, "rnon"},
    {"WR", NAME_RELEASE, "wrel"},  {"E", NAME_ENVIRONMENT, "env"}, {"WE", NAME_ENVIRONMENT, "wenv"},
    {"L", NAME_LEVEL, "lvl"},      {"WL", NAME_LEVEL, "wlvl"},     {"WD", NAME_ITEM, "item"},
    {"A", NAME_ANSWER, "ans"},     {"P", NAME_PREFIX, "pre"},      {"S", NAME_SEVERITY, "sev"},
    {"U", NAME_LOGIN, "usr"},      {"WU", NAME_LOGIN, "wusr"},     {"PR", NAME_PROCESS, "prc"},
    {"AU", NAME_AUTHORITY, "aut"}, {"I", NAME_INTEREST, "int"},    {"T", NAME_LEVEL_TYPE, "typ"},
    {"V", NAME_VIEW, "viw"},
};

// The name of key at its kind's limit (limit - 1 characters).
std::string atLimit(const std::string &key) {
    for (const Name &n : names) {
        if (key != n.key) continue;
        std::string s = n.lead;
        s.resize(static_cast<size_t>(nameLimit(n.kind) - 1), 'x');
        return s;
    }
    ADD_FAILURE() << "no name " << key;
    return "";
}

NameKind kindOf(const std::string &key) {
    for (const Name &n : names) {
        if (key == n.key) return n.kind;
    }
    ADD_FAILURE() << "no name " << key;
    return NAME_KINDS;
}

// One command line: "@" stands for the name under test (field), "{K}" for
// the name K at its limit; env, when set, is a variable "NAME=@" put before
// the command instead.
struct Line {
    const char *field;
    const char *line;
    bool succeeds;     // at the limit it succeeds, else only the server refuses it
    const char *env;
};

// The run in its order: each program named by the others after it.
const Line lines[] = {
    {"C", "Component -create @ -parent root -process none", true, nullptr},
    {"C2", "Component -create @ -parent root -process dsr", true, nullptr},
    {"C", "Component -create kid -parent @ -process none", true, nullptr},
    {"C", "Component -view @", true, nullptr},
    {"C", "Access -create -component @ -login ann -authority all", true, nullptr},
    {"C", "Notify -create -login ann -component @ -interest level", true, nullptr},
    {"R", "Release -create @ -component {C} -process aft -environment e1 -tester bob -approver alice", true, nullptr},
    {"RL", "Release -create @ -component {C} -process trackLevel", true, nullptr},
    {"RN", "Release -create @ -component {C} -process none", true, nullptr},
    {"R", "Release -view @", true, nullptr},
    {"R", "Environment -create {E} -release @ -tester bob", true, nullptr},
    {"E", "Environment -modify @ -release {R} -tester alice", true, nullptr},
    {"R", "Approver -create -login bob -release @", true, nullptr},
    {"R", "Approver -delete -login bob", true, "TAVO_RELEASE"},
    {"C", "Defect -open -component @ -release {R} -remarks x -name d1", true, nullptr},
    {"R", "Defect -open -component {C} -release @ -remarks x -name d2", true, nullptr},
    {"P", "Defect -open -component {C} -prefix @ -remarks x -name d3", true, nullptr},
    {"S", "Defect -open -component {C} -severity @ -remarks x -name d4", true, nullptr},
    {"E", "Defect -open -component {C} -environment @ -remarks x -name d5", true, nullptr},
    {"L", "Defect -modify d5 -level @", true, nullptr},
    {"A", "Defect -accept d1 -answer @", true, nullptr},
    {"R", "Track -create -defect d1 -release @", true, nullptr},
    {"R", "Fix -create -defect d1 -release @ -component {C} -owner alice", true, nullptr},
    {"C", "Fix -assign -defect d1 -release {R} -component @ -owner bob", true, nullptr},
    {"R", "Approval -accept -defect d1 -release @ -become alice", true, nullptr},
    {"R", "Test -accept -defect d1 -release @ -environment e1 -become bob", false, nullptr},
    {"R", "Linkage -create -defect d1 -release @", false, nullptr},
    {"C2", "Size -create -feature f1 -component @ -release {R}", true, nullptr},
    {"R", "Size -delete -feature f1 -component {C2} -release @", true, nullptr},
    {"A", "Defect -accept d2 -answer @", true, nullptr},
    {"RL", "Track -create -defect d2 -release @", true, nullptr},
    {"RL", "cd {DIR} && printf 'int x;\\n' >f.c && File -create f.c -release @ -component {C} -defect d2", true,
     nullptr},
    {"C", "cd {DIR} && printf 'int y;\\n' >g.c && File -create g.c -release {RL} -component @ -defect d2", true,
     nullptr},
    {"RL", "File -view f.c -release @", true, nullptr},
    {"RN", "File -link f.c -release {RL} -to @", true, nullptr},
    {"RN", "File -delete g.c -release {RL} -defect d2 -common @", false, nullptr},
    {"RL", "Track -integrate -defect d2 -release @", true, nullptr},
    {"RL", "Level -create {L} -release @", true, nullptr},
    {"L", "Level -view @ -release {RL}", true, nullptr},
    {"L", "Inclusion -create -level @ -release {RL} -defect d2", true, nullptr},
    {"RL", "Inclusion -delete -level {L} -release @ -defect d2", true, nullptr},
    {"RN", "Release -link {RL} -to @", false, nullptr},
    {"RN", "Migrate -create m.c -release @ -component {C} -archive /nonexistent/s.m.c", false, nullptr},
    {"U", "User -create @ -address u@example.com", true, nullptr},
    {"U", "Host -create root{AT}localhost -login @", true, nullptr},
    {"U", "Host -create localhost -login @", true, nullptr},
    {"U", "User -view @", true, nullptr},
    {"U", "Access -create -component {C} -login @ -authority all", true, nullptr},
    {"U", "Notify -create -login @ -component {C} -interest level", true, nullptr},
    {"U", "Component -create kidu -parent {C} -process none -owner @", true, nullptr},
    {"U", "Level -assign {L} -release {RL} -to @", true, nullptr},
    {"U", "Component -view {C} -become @", true, nullptr},
    {"U", "Component -view {C}", true, "TAVO_BECOME"},
    {"U", "Release -create rtu -component {C} -process aft -environment e2 -tester @ -approver @", true, nullptr},
    {"PR", "Release -create rpr -component {C} -process @", true, nullptr},
    {"PR", "Component -create kidp -parent {C} -process @", false, nullptr},
    {"AU", "Access -create -component {C} -login bob -authority @", true, nullptr},
    {"I", "Notify -create -login bob -component {C} -interest @", true, nullptr},
    {"T", "Level -create ltyp -release {RL} -type @", true, nullptr},
    {"V", "Report -view @ -where 1=0", false, nullptr},
};

// The rows that make a process, an authority group and an interest group
// of names at their limits.
std::string groupRows() {
    return "INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('" + atLimit("PR") + "', 'track');"
           "INSERT INTO AUTHORITY (NAME, ACTION) VALUES ('" + atLimit("AU") + "', 'AccessCreate');"
           "INSERT INTO INTEREST (NAME, ACTION) VALUES ('" + atLimit("I") + "', 'AccessCreate');";
}

// One call over the wire: the arguments in the call's order, "@" the name
// under test, "{K}" names at their limits; a leading "T:" sends a text,
// "L:" a number.
struct Call {
    const char *field;
    int number;
    std::vector<const char *> args;
    int outValues;
    bool takes = true;  // at its limit the name is taken; else only some other check refuses it
    bool view = false;  // the reply follows a streamed view text
};

const Call calls[] = {
    {"WR", 81, {"@", "{C}", "none", "", "", "", "", ""}, 0},
    {"WC", 24, {"@", "root", "", "none", ""}, 0},
    {"WL", 8, {"@", "{RL}", ""}, 0},
    {"WE", 15, {"@", "{R}", "bob"}, 0},
    {"WD", 29, {"{C}", "", "", "", "", "T:x", "", "", "", "", "", "@"}, 1},
    {"P", 29, {"{C}", "@", "", "", "", "T:x", "", "", "", "", "", ""}, 1},
    {"S", 29, {"{C}", "", "@", "", "", "T:x", "", "", "", "", "", ""}, 1},
    {"E", 29, {"{C}", "", "", "", "@", "T:x", "", "", "", "", "", ""}, 1},
    {"L", 29, {"{C}", "", "", "", "", "T:x", "@", "", "", "", "", ""}, 1},
    {"A", 31, {"d1", "", "", "", "", "", "", "", "", "@", "T:", "", "", ""}, 0},
    {"WU", 18, {"@", "", "", "w@example.com", "", "", ""}, 0},
    {"PR", 81, {"wpr", "{C}", "@", "", "", "", "", ""}, 0},
    {"AU", 0, {"bob", "{C}", "@"}, 0},
    {"AU", 1, {"bob", "{C}", "@"}, 0},  // removes what call 0 made
    {"I", 4, {"bob", "{C}", "@"}, 0},
    {"T", 8, {"wtyp", "{RL}", "@"}, 0},
    {"V", 66, {"@", "1=0", "L:0"}, 0, false, true},
};

// text with "@" replaced by field and every "{K}" by K at its limit ({DIR}
// by dir, {AT} by "@").
std::string fillNames(const std::string &text, const std::string &field, const std::string &dir) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '@') {
            out += field;
        } else if (text[i] == '{') {
            size_t end = text.find('}', i);
            std::string key = text.substr(i + 1, end - i - 1);
            out += key == "DIR" ? dir : key == "AT" ? "@" : atLimit(key);
            i = end;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The text of message n with the arguments, as a string of its own (msgGet
// formats into one shared buffer).
template <typename... A>
std::string txt(int n, A... args) {
    return msgGet(n, args...);
}

// The command line of l with field for "@".
std::string commandLine(const Line &l, const std::string &field, const std::string &dir) {
    if (l.env != nullptr) return std::string(l.env) + "='" + field + "' " + fillNames(l.line, "", dir);
    return fillNames(l.line, field, dir);
}

// The texts stored in a column of their own (namelimits.h columnTexts) as
// command lines: "{V}" the text under test, "{N}" a number of the run, so
// that each line makes a new object.  bytes: the flag reads a word held
// to its column as a name (216 for its characters, the server's own width
// message for its bytes, and 214), else a text (217 or 1154, and 215).
struct TextLine {
    ColumnText text;
    const char *line;
    bool succeeds;  // at the limit it succeeds, else only the server refuses it
    bool bytes = false;
};

const TextLine textLines[] = {
    {COLTEXT_AREA, "User -create ta{N} -address ta@example.com -area {V}", true},
    {COLTEXT_AREA, "User -modify bob -area {V}", true},
    {COLTEXT_FULL_NAME, "User -create tn{N} -address tn@example.com -name {V}", true},
    {COLTEXT_ADDRESS, "User -create tm{N} -address {V}", true, true},
    {COLTEXT_REFERENCE, "Defect -open -component tcomp -remarks x -reference {V}", true},
    {COLTEXT_REFERENCE, "Feature -open -component tcomp -remarks x -reference {V}", true},
    {COLTEXT_ABSTRACT, "Defect -open -component tcomp -remarks x -abstract {V}", true},
    {COLTEXT_ABSTRACT, "Feature -open -component tcomp -remarks x -abstract {V}", true},
    {COLTEXT_SIZING, "Size -accept -feature nof -component tcomp -release trel -sizing {V}", false},
    {COLTEXT_TARGET, "Track -create -defect nod -release trel -target {V}", false, true},
    {COLTEXT_DESCRIPTION, "Release -create trd{N} -component tcomp -process none -description {V}", true},
    {COLTEXT_DESCRIPTION, "Component -create tcd{N} -parent root -process none -description {V}", true},
};

// A text of exactly bytes bytes in as few characters as UTF-8 gives it
// (three-byte characters, then one of two bytes or one letter).
std::string wideText(int bytes) {
    std::string s;
    auto left = [&] { return bytes - static_cast<int>(s.size()); };
    while (left() > 4 || left() == 3) s += "\xe2\x82\xac";  // €
    while (left() >= 2) s += "\xc3\xa9";                     // é
    if (left() == 1) s += "x";
    return s;
}

// The characters of a text made by wideText.
int wideChars(const std::string &s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xc0) != 0x80;
    return n;
}

// One call over the wire that stores a text of the column table: "{V}" the
// text under test, "{C}" the component of the run.
struct TextCall {
    ColumnText text;
    int number;
    std::vector<const char *> args;
    int outValues;
};

const TextCall textCalls[] = {
    {COLTEXT_AREA, 18, {"wa{N}", "", "{V}", "wa@example.com", "", "", ""}, 0},
    {COLTEXT_FULL_NAME, 18, {"wn{N}", "{V}", "", "wn@example.com", "", "", ""}, 0},
    {COLTEXT_REFERENCE, 29, {"tcomp", "", "", "{V}", "", "T:x", "", "", "", "", "", ""}, 1},
    {COLTEXT_ABSTRACT, 29, {"tcomp", "", "", "", "", "T:x", "", "{V}", "", "", "", ""}, 1},
};

// Every row of the table is read by at least one command's flag or check
// and by at least one check of the server that this test runs; each kind's
// limit leaves room for a name.
TEST(NameTable, EveryRowIsUsedByTheCommandsAndTheServer) {
    for (int k = 0; k < NAME_KINDS; k++) {
        bool client = false, server = false;
        for (const Line &l : lines) client = client || kindOf(l.field) == k;
        for (const Call &c : calls) server = server || kindOf(c.field) == k;
        // Item names are run through every program by the usage and track
        // command tests; here the server's side of them.
        if (k == NAME_ITEM) client = true;
        // A user's area and an item's reference are texts of one line: the
        // text lines and calls below run them, held to their columns.
        if (k == NAME_AREA || k == NAME_REFERENCE) {
            ColumnText text = k == NAME_AREA ? COLTEXT_AREA : COLTEXT_REFERENCE;
            client = server = false;
            for (const TextLine &l : textLines) client = client || l.text == text;
            for (const TextCall &c : textCalls) server = server || c.text == text;
            EXPECT_EQ(textColumn(text), nameLimit(static_cast<NameKind>(k))) << nameLimits[k].what;
        }
        EXPECT_TRUE(client) << nameLimits[k].what;
        EXPECT_TRUE(server) << nameLimits[k].what;
        EXPECT_GT(nameLimit(static_cast<NameKind>(k)), 1) << nameLimits[k].what;
    }
}

// Every program takes each name at its limit and refuses one character
// more with the name check's two messages before it connects; what one
// program made at the limit, the programs after it name.
TEST_F(NameLimits, EveryProgramTakesANameAtItsLimitAndRefusesOneMore) {
    for (const char *user : {"alice", "bob", "ann"}) {
        std::string u = user;
        ASSERT_EQ(sh("User -create " + u + " -address " + u + "@example.com").status, 0);
        ASSERT_EQ(sh("Host -create root@localhost -login " + u).status, 0);
    }
    std::string sql = "INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('aft', 'track'), ('aft', 'approval'),"
                      " ('aft', 'fix'), ('aft', 'test');"
                      "INSERT INTO CONFIG (TYPE, NAME, DFLT, DESCRIPTION) VALUES"
                      " ('answerAccept', '" + atLimit("A") + "', 'no', 'a'),"
                      " ('defectPrefix', '" + atLimit("P") + "', 'no', 'p'),"
                      " ('severity', '" + atLimit("S") + "', 'no', 's'),"
                      " ('leveltype', '" + atLimit("T") + "', 'no', 't');" + groupRows();
    ASSERT_EQ(familySql(family, sql), 0);
    char scratch[] = "/tmp/tavonamesXXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string dir = scratch;

    bool featureMade = false;
    for (const Line &l : lines) {
        if (!featureMade && std::string(l.line).rfind("Size", 0) == 0) {
            // A feature waiting for its sizing in the component with the
            // design-size-review process.
            ASSERT_EQ(familySql(family, "INSERT INTO DEFECTS (ID, TYPE, PREFIX, NAME, COMPID, STATE, ABSTRACT,"
                                        " ORIGINID, OWNERID) SELECT 90001, 'feature', 'f', 'f1', ID, 'size',"
                                        " 'a feature', 1, 1 FROM COMPONENTS WHERE NAME='" + atLimit("C2") + "';"),
                      0);
            featureMade = true;
        }
        NameKind kind = kindOf(l.field);
        int limit = nameLimit(kind);
        const std::string name = atLimit(l.field), over = name + "y";
        // One more: refused by the command itself, so that no family need
        // answer (none listens at port 1).
        std::string refused = "export TAVO_FAMILY=x@127.0.0.1@1; " + commandLine(l, over, dir);
        Shell r = sh(refused);
        EXPECT_EQ(r.status, 1) << refused;
        EXPECT_EQ(r.err, txt(216, limit, limit - 1) + txt(214, over.c_str())) << refused;
        // As many bytes in half as many characters: the command holds the
        // name to its column's bytes as the server does.
        std::string wide;
        for (int i = 0; i < limit / 2; i++) wide += "\xc3\xa9";  // é
        refused = "export TAVO_FAMILY=x@127.0.0.1@1; " + commandLine(l, wide, dir);
        r = sh(refused, {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.status, 1) << refused;
        EXPECT_EQ(r.err, txt(1153, limit, limit - 1) + txt(214, wide.c_str())) << refused;
        // At the limit, against the family.
        std::string taken = commandLine(l, name, dir);
        r = sh(taken);
        EXPECT_EQ(r.err.find(txt(216, limit, limit - 1)), std::string::npos) << taken << "\n" << r.err;
        EXPECT_EQ(r.err.find(txt(214, name.c_str())), std::string::npos) << taken << "\n" << r.err;
        if (l.succeeds) {
            EXPECT_EQ(r.status, 0) << taken << "\n" << r.err;
        } else {
            EXPECT_NE(r.err.find("0010-"), std::string::npos) << taken << "\n" << r.err;
        }
    }
    std::filesystem::remove_all(dir);
}

// The server takes each name at its limit over the wire, and refuses one
// byte more with the width message before it changes anything.
TEST_F(NameLimits, TheServerTakesANameAtItsLimitAndRefusesOneByteMore) {
    ASSERT_EQ(sh("User -create bob -address bob@example.com").status, 0);
    ASSERT_EQ(sh("Component -create " + atLimit("C") + " -parent root -process none").status, 0);
    ASSERT_EQ(sh("Release -create " + atLimit("R") + " -component " + atLimit("C") + " -process track").status, 0);
    ASSERT_EQ(sh("Release -create " + atLimit("RL") + " -component " + atLimit("C") + " -process trackLevel").status,
              0);
    std::string sql = "INSERT INTO CONFIG (TYPE, NAME, DFLT, DESCRIPTION) VALUES"
                      " ('answerAccept', '" + atLimit("A") + "', 'no', 'a'),"
                      " ('defectPrefix', '" + atLimit("P") + "', 'no', 'p'),"
                      " ('severity', '" + atLimit("S") + "', 'no', 's'),"
                      " ('leveltype', '" + atLimit("T") + "', 'no', 't');" + groupRows();
    ASSERT_EQ(familySql(family, sql), 0);
    ASSERT_EQ(sh("Defect -open -component " + atLimit("C") + " -remarks x -name d1").status, 0);
    ASSERT_EQ(sh("Defect -accept d1 -answer prog").status, 0);

    auto call = [&](const Call &c, const std::string &field) {
        RawClient raw;
        RawReply reply;
        EXPECT_EQ(rawConnect(&raw, "127.0.0.1", family.port), 0);
        EXPECT_EQ(rawCall(&raw, 14, 2100), 'A');
        EXPECT_EQ(rawSendString(&raw, "root"), 0);
        EXPECT_EQ(rawSendString(&raw, "root"), 0);
        EXPECT_EQ(rawSendLong(&raw, 0), 0);
        EXPECT_EQ(rawReadReply(&raw, 0, &reply), 0);
        EXPECT_EQ(reply.rc, 0) << reply.text;
        EXPECT_EQ(rawCall(&raw, c.number, 2100), 'A');
        for (const char *a : c.args) {
            std::string arg = a;
            if (arg.rfind("T:", 0) == 0) {
                EXPECT_EQ(rawSendText(&raw, fillNames(arg.substr(2), field, "")), 0);
            } else if (arg.rfind("L:", 0) == 0) {
                EXPECT_EQ(rawSendLong(&raw, atol(arg.c_str() + 2)), 0);
            } else {
                EXPECT_EQ(rawSendString(&raw, fillNames(arg, field, "").c_str()), 0);
            }
        }
        EXPECT_EQ(c.view ? rawReadViewReply(&raw, c.outValues, &reply) : rawReadReply(&raw, c.outValues, &reply), 0);
        rawKill(&raw);
        return reply;
    };
    for (const Call &c : calls) {
        int limit = nameLimit(kindOf(c.field));
        const std::string name = atLimit(c.field), over = name + "y";
        RawReply r = call(c, over);
        EXPECT_EQ(r.rc, 1153) << c.number << " " << over << "\n" << r.text;
        EXPECT_EQ(r.text, txt(1153, limit, limit - 1)) << c.number << " " << over;
        r = call(c, name);
        if (c.takes) {
            EXPECT_EQ(r.rc, 0) << c.number << " " << name << "\n" << r.text;
        } else {
            EXPECT_NE(r.rc, 1153) << c.number << " " << name << "\n" << r.text;
            EXPECT_NE(r.rc, 0) << c.number << " " << name << "\n" << r.text;
        }
    }
}

// text with "{V}" replaced by value and "{N}" by run.
std::string fillText(const std::string &text, const std::string &value, int run) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text.compare(i, 3, "{V}") == 0) {
            out += value;
            i += 2;
        } else if (text.compare(i, 3, "{N}") == 0) {
            out += std::to_string(run);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every program holds each text of the column table to its column's
// bytes before it connects, as the server does: one character more, and
// a text of fewer characters whose bytes are one more than the column
// holds (given as the argument and on standard input with "-"), are
// refused with the messages of the flag's kind; a text at the limit, of
// one-byte and of multi-byte characters, is taken by the family.
TEST_F(NameLimits, EveryProgramHoldsAColumnTextToItsColumnsBytes) {
    ASSERT_EQ(sh("User -create bob -address bob@example.com").status, 0);
    ASSERT_EQ(sh("Component -create tcomp -parent root -process none").status, 0);
    ASSERT_EQ(sh("Release -create trel -component tcomp -process none").status, 0);
    const std::string nowhere = "export TAVO_FAMILY=x@127.0.0.1@1; ";
    int run = 0;
    for (const TextLine &l : textLines) {
        const int chars = textChars(l.text), column = textColumn(l.text);
        // A mail address ends in its host.
        const std::string tail = l.text == COLTEXT_ADDRESS ? "@e" : "";
        const int fill = static_cast<int>(tail.size()) + 1;
        const std::string name = "t" + std::string(static_cast<size_t>(chars - 1 - fill), 'x') + tail;
        const std::string over = "t" + std::string(static_cast<size_t>(chars - fill), 'x') + tail;
        const std::string wide = "t" + wideText(column - fill) + tail;
        const std::string wideAt = "t" + wideText(column - 1 - fill) + tail;
        ASSERT_LT(wideChars(wide), chars) << l.line;
        auto refusal = [&](const std::string &v, bool bytesOver) {
            int n = static_cast<int>(v.size());
            if (l.bytes && bytesOver) return txt(textMessage(l.text), n, column - 1) + txt(214, v.c_str());
            if (l.bytes) return txt(216, wideChars(v), column - 1) + txt(214, v.c_str());
            if (bytesOver) return txt(1154, n, column - 1) + txt(215, v.c_str());
            return txt(217, wideChars(v), chars - 1) + txt(215, v.c_str());
        };
        // One character more, and one byte more in fewer characters.
        for (const auto &[value, bytesOver] : {std::pair{over, false}, std::pair{wide, true}}) {
            std::string line = nowhere + fillText(l.line, "'" + value + "'", ++run);
            Shell r = sh(line, {"LC_ALL=C.UTF-8"});
            EXPECT_EQ(r.status, 1) << line;
            EXPECT_EQ(r.err, refusal(value, bytesOver)) << line;
            if (l.bytes) continue;
            // The same on standard input.
            line = nowhere + "printf '%s' '" + value + "' | " + fillText(l.line, "-", ++run);
            r = sh(line, {"LC_ALL=C.UTF-8"});
            EXPECT_EQ(r.status, 1) << line;
            EXPECT_EQ(r.err, refusal(value, bytesOver)) << line;
        }
        // At the limit, against the family: one-byte and multi-byte.
        for (const std::string &value : {name, wideAt}) {
            std::string line = fillText(l.line, "'" + value + "'", ++run);
            Shell r = sh(line, {"LC_ALL=C.UTF-8"});
            EXPECT_EQ(r.err.find("0010-806"), std::string::npos) << line << "\n" << r.err;
            EXPECT_EQ(r.err.find("0010-152"), std::string::npos) << line << "\n" << r.err;
            EXPECT_EQ(r.err.find("0010-151"), std::string::npos) << line << "\n" << r.err;
            if (l.succeeds) {
                EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
            } else {
                EXPECT_NE(r.err.find("0010-"), std::string::npos) << line << "\n" << r.err;
            }
        }
        if (l.succeeds && !l.bytes) {
            // "-" reads the text at the limit from standard input.
            std::string line = "printf '%s' '" + wideAt + "' | " + fillText(l.line, "-", ++run);
            Shell r = sh(line, {"LC_ALL=C.UTF-8"});
            EXPECT_EQ(r.status, 0) << line << "\n" << r.err;
        }
    }
}

// Remarks are held to the bytes of their column by every program that
// takes them (Defect, Feature, File), as the argument and on standard
// input, and a text on standard input of more characters than its buffer
// keeps is refused, never cut short and sent; Defect's and Feature's
// remarks at the column's bytes are stored.
TEST_F(NameLimits, RemarksAreHeldToTheirColumnsBytesAndNeverCut) {
    struct RemarksLine {
        const char *line;
        bool stored;  // against the family, at the limit (File needs a local file: not run)
    };
    static const RemarksLine LINES[] = {
        {"Defect -open -component tcomp -remarks {V}", true},
        {"Feature -open -component tcomp -remarks {V}", true},
        {"File -create rf{N}.c -release trel -component tcomp -remarks {V}", false},
    };
    ASSERT_EQ(sh("Component -create tcomp -parent root -process none").status, 0);
    const std::string nowhere = "export TAVO_FAMILY=x@127.0.0.1@1; ";
    const int column = textColumn(COLTEXT_REMARKS);
    const std::string over = "t" + wideText(column - 1), at = "t" + wideText(column - 2);  // "t": a whole excerpt
    constexpr int STDIN_CHARS = 16000;  // the programs' standard-input buffer: 15999 characters kept
    const std::string many(static_cast<size_t>(STDIN_CHARS), 'x');
    int run = 0;
    for (const RemarksLine &l : LINES) {
        struct Case {
            std::string value;
            bool input;  // on standard input with "-"
            std::string err;
        };
        const Case cases[] = {
            {over, false, txt(1154, column, column - 1) + txt(215, over.c_str())},
            {over, true, txt(1154, column, column - 1) + txt(215, over.c_str())},
            {many, true, txt(217, STDIN_CHARS, STDIN_CHARS - 1) + txt(215, many.c_str())},
        };
        for (const Case &c : cases) {
            std::string line = nowhere + (c.input ? "printf '%s' '" + c.value + "' | " + fillText(l.line, "-", ++run)
                                                  : fillText(l.line, "'" + c.value + "'", ++run));
            Shell r = sh(line, {"LC_ALL=C.UTF-8"});
            EXPECT_EQ(r.status, 1) << l.line << " " << c.value.size() << (c.input ? " on standard input" : "");
            EXPECT_EQ(r.err, c.err) << l.line << " " << c.value.size() << (c.input ? " on standard input" : "");
        }
        if (!l.stored) continue;
        for (bool input : {false, true}) {
            std::string line = input ? "printf '%s' '" + at + "' | " + fillText(l.line, "-", ++run)
                                     : fillText(l.line, "'" + at + "'", ++run);
            Shell r = sh(line, {"LC_ALL=C.UTF-8"});
            EXPECT_EQ(r.status, 0) << l.line << (input ? " on standard input" : "") << "\n" << r.err;
        }
    }
}

// The server takes each text of the column table at its column's bytes
// over the wire and refuses one byte more with the text width message.
TEST_F(NameLimits, TheServerHoldsAColumnTextToItsColumnsBytes) {
    ASSERT_EQ(sh("Component -create tcomp -parent root -process none").status, 0);
    int run = 0;
    auto call = [&](const TextCall &c, const std::string &value) {
        RawClient raw;
        RawReply reply;
        EXPECT_EQ(rawConnect(&raw, "127.0.0.1", family.port), 0);
        EXPECT_EQ(rawCall(&raw, 14, 2100), 'A');
        EXPECT_EQ(rawSendString(&raw, "root"), 0);
        EXPECT_EQ(rawSendString(&raw, "root"), 0);
        EXPECT_EQ(rawSendLong(&raw, 0), 0);
        EXPECT_EQ(rawReadReply(&raw, 0, &reply), 0);
        EXPECT_EQ(reply.rc, 0) << reply.text;
        EXPECT_EQ(rawCall(&raw, c.number, 2100), 'A');
        run++;
        for (const char *a : c.args) {
            std::string arg = a;
            if (arg.rfind("T:", 0) == 0) {
                EXPECT_EQ(rawSendText(&raw, fillText(arg.substr(2), value, run)), 0);
            } else {
                EXPECT_EQ(rawSendString(&raw, fillText(arg, value, run).c_str()), 0);
            }
        }
        EXPECT_EQ(rawReadReply(&raw, c.outValues, &reply), 0);
        rawKill(&raw);
        return reply;
    };
    for (const TextCall &c : textCalls) {
        const int column = textColumn(c.text);
        for (const std::string &over : {std::string(static_cast<size_t>(column), 'x'), wideText(column)}) {
            RawReply r = call(c, over);
            EXPECT_EQ(r.rc, 1154) << c.number << " " << over << "\n" << r.text;
            EXPECT_EQ(r.text, txt(1154, column, column - 1)) << c.number << " " << over;
        }
        for (const std::string &at : {std::string(static_cast<size_t>(column - 1), 'x'), wideText(column - 1)}) {
            RawReply r = call(c, at);
            EXPECT_EQ(r.rc, 0) << c.number << " " << at << "\n" << r.text;
        }
    }
}

}  // namespace
