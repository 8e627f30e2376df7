// test_fieldtool.cpp - the field tool's command line, start-up, table file
// checks, menu dialogues and report format editing, run as a family account
// with its answers on standard input.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "fieldfixture.h"
#include "msg.h"
#include "sandbox.h"

namespace {

constexpr const char *TABLE = "configField/DefectConfigTbl";
constexpr const char *HIDDEN = "configField/.DefectConfigTbl";
constexpr const char *FORMAT = "configField/DefectConfigFormat";

// The path named by the silent run's "Refer to ..." line, "" when none.
std::string errorFile(const std::string &err) {
    std::string key = "Refer to ";
    size_t a = err.find(key);
    if (a == std::string::npos) return "";
    a += key.size();
    return err.substr(a, err.find(' ', a) - a);
}

// A file's text, "<none>" when missing.
std::string fileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

using FieldTool = FieldFixture;

TEST_F(FieldTool, CommandLineAndStartUpRefusalsHaveTheirExitStatus) {
    std::string oracle = copyTavoHome();
    tavoHome = reachable(BUILD_TAVO_HOME);
    {
        std::ofstream(oracle + "/install/mkdb") << "# DATABASE=SQLITE is only a comment here\nDATABASE=ORACLE\n";
    }
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::string err;  // a text the standard error holds
    } cases[] = {
        {{}, {}, 1, msgGet(1571, reachable(FIELDTOOL).c_str())},
        {{"-objet", "Defect"}, {}, 2, msgGet(1572)},
        {{"-object"}, {}, 3, msgGet(1574)},
        {{"-object", "defect"}, {}, 3, msgGet(1574)},
        {{"-object", "Defect", "-src", "default"}, {}, 4, msgGet(1573)},
        {{"-object", "File", "-source", "default"}, {}, 6, msgGet(1575)},
        {{"-object", "User", "-source", "default", "-s"}, {}, 99, "Errors were generated."},
        {{"-object", "Defect", "-source", "nosuchfamily"}, {}, 7, "nosuchfamily/configField/DefectConfigTbl"},
        {{"-object", "Defect", "-source", "/nowhere", "-s"}, {}, 0, ""},
        {{"-object", "Defect", "-s"}, {"TAVO_HOME"}, 99, "Errors were generated."},
        {{"-object", "Defect"}, {"TAVO_HOME"}, 24, msgGet(1604)},
        {{"-object", "Defect"}, {"TAVO_HOME=/nowhere"}, 25, msgGet(1606, "/nowhere/install/mkdb")},
        {{"-object", "Defect"}, {"TAVO_HOME=" + oracle}, 28, msgGet(1609)},
        {{"-object", "Defect"}, {"TAVO_HOME=" + oracle, "ORACLE_HOME="}, 29, msgGet(1610)},
        {{"-object", "Defect"}, {"TAVO_HOME=" + oracle, "ORACLE_HOME=", "ORACLE_PASS="}, 31, msgGet(1563)},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const auto &a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        ToolRun r = tool(c.args, "\n", c.env);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(homeFile(TABLE), "<none>");
        EXPECT_EQ(homeFile(FORMAT), "<none>");
    }
    // A silent refusal leaves its text in the error file it names.
    ToolRun r = tool({"-object", "Defect", "-s"}, "", {"TAVO_HOME"});
    std::string path = errorFile(r.err);
    ASSERT_FALSE(path.empty()) << r.err;
    EXPECT_EQ(fileText(path), std::string("\n") + msgGet(1604));
    unlink(path.c_str());
}

TEST_F(FieldTool, EveryBadTableLineIsRefusedWithItsMessage) {
    std::string many, fiftyOne;
    for (int i = 0; i < 21; i++) many += "yes|c" + std::to_string(i) + "|a" + std::to_string(i) + "|L" + std::to_string(i) + "||no|no|\n";
    for (int i = 0; i < 51; i++) fiftyOne += "no|c" + std::to_string(i) + "|a" + std::to_string(i) + "|L" + std::to_string(i) + "||no|no|\n";
    const struct {
        const char *what;
        std::string text;
        std::string message;
        int line;
    } cases[] = {
        {"empty line", "yes|c1|a1|L||no|no|\n\n", msgGet(1597), 2},
        {"file ending in an empty line", "\n", msgGet(1597), 1},
        {"two fields", "no|c1\n", msgGet(1602), 1},
        {"nine fields", "yes|c1|a1|L||no|no||x\n", msgGet(1602), 1},
        {"no line end", "yes|c1|a1|L||no|no|", msgGet(1602), 1},
        {"column with a blank", "yes|c 1|a1|L||no|no|\n", msgGet(1598), 1},
        {"column with a dash", "yes|c-1|a1|L||no|no|\n", msgGet(1598), 1},
        {"column beginning with a digit", "yes|1c|a1|L||no|no|\n", msgGet(1598), 1},
        {"column that is a keyword", "yes|select|a1|L||no|no|\n", msgGet(1598), 1},
        {"column of 16 characters", "yes|" + std::string(16, 'c') + "|a1|L||no|no|\n", msgGet(1598), 1},
        {"empty attribute", "yes|c1||L||no|no|\n", msgGet(1598), 1},
        {"empty label", "yes|c1|a1|||no|no|\n", msgGet(1599), 1},
        {"title of 16 characters", "yes|c1|a1|L|" + std::string(16, 't') + "|no|no|\n", msgGet(1599), 1},
        {"label with a tab", "yes|c1|a1|L\tx||no|no|\n", msgGet(1599), 1},
        {"active flag Yes", "Yes|c1|a1|L||no|no|\n", msgGet(1600), 1},
        {"reserved column", "yes|State|a1|L||no|no|\n", msgGet(1622, "State"), 1},
        {"hidden row id", "yes|rowid|a1|L||no|no|\n", msgGet(1622, "rowid"), 1},
        {"reserved flag beginning", "yes|c1|comp|L||no|no|\n", msgGet(1625, "comp", "component"), 1},
        {"column twice in any case", "yes|c1|a1|L||no|no|\nno|C1|a2|M||no|no|\n", msgGet(1591), 2},
        {"attribute twice", "yes|c1|a1|L||no|no|\nyes|c2|a1|M||no|no|\n", msgGet(1594), 2},
        // The tool keeps 50 lines: a save would drop the 51st.
        {"51 lines", fiftyOne, msgGet(1795, 50, 255), 51},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeHome(TABLE, c.text);
        ToolRun r = tool({"-object", "Defect"}, "\n");
        EXPECT_EQ(r.status, 15) << r.out << r.err;
        EXPECT_NE(r.err.find("** Error: " + c.message + " **"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("At line " + std::to_string(c.line) + " :"), std::string::npos) << r.out;
        EXPECT_EQ(homeFile(TABLE), c.text);
    }
    // Files and users: Create and Required must be "no"; State is no
    // reserved column of theirs.
    writeHome("configField/FileConfigTbl", "yes|c1|a1|L||yes|no|\n");
    ToolRun r = tool({"-object", "File"}, "\n");
    EXPECT_EQ(r.status, 15);
    EXPECT_NE(r.err.find(msgGet(1601)), std::string::npos) << r.err;
    writeHome("configField/UserConfigTbl", "no|State|team|Team||yes|no|\n");
    r = tool({"-object", "User", "-s"});
    EXPECT_EQ(r.status, 99) << r.err;  // valid, but the column is not in the database
    // The 21st active line ends the run with 22.
    writeHome(TABLE, many);
    r = tool({"-object", "Defect"}, "\n");
    EXPECT_EQ(r.status, 22);
    EXPECT_NE(r.err.find(msgGet(1590)), std::string::npos);
}

TEST_F(FieldTool, CreateDialogueRefusals) {
    // Every refused column name ends the action: the table stays missing.
    const struct {
        std::string column;
        std::string message;
    } cases[] = {
        {"name", msgGet(1622, "name")},
        {"ReleaseName", msgGet(1622, "ReleaseName")},
        {"select", msgGet(1598)},
        {"9lives", msgGet(1598)},
        {"a-b", msgGet(1598)},
        {std::string(16, 'c'), msgGet(1570)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        ToolRun r = tool({"-object", "Defect"}, "1\n" + c.column + "\n\n5\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("** Error: " + c.message + " **"), std::string::npos) << r.err;
        EXPECT_EQ(homeFile(TABLE), "<none>");
    }
    // Menu answers other than 1 to 5; an empty one only shows the menu again.
    ToolRun r = tool({"-object", "Defect"}, "12\n\na\n\n\n5\n");
    EXPECT_EQ(r.status, 0);
    size_t first = r.err.find(msgGet(1589));
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(r.err.find(msgGet(1589), first + 1), std::string::npos);
    // Attribute refusals ask again: comp (a reserved flag's beginning), then
    // a word of 16 characters, then one taken; a "no" to the commit changes
    // nothing.
    ASSERT_EQ(familySql(family, "ALTER TABLE DEFECTS ADD COLUMN old VARCHAR2(171);"), 0);
    writeHome(TABLE, "no|old|taken|Old||no|no|\n");
    r = tool({"-object", "Defect"}, "1\nnewcol\ncomp\n\n" + std::string(16, 'a') + "\n\ntaken\n\nokattr\nOld\n\nLabel\n\nn\n\nn\n5\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(msgGet(1625, "comp", "component")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(msgGet(1570)), std::string::npos);
    EXPECT_NE(r.err.find(msgGet(1594)), std::string::npos);
    EXPECT_NE(r.err.find(msgGet(1595)), std::string::npos);
    EXPECT_EQ(homeFile(TABLE), "no|old|taken|Old||no|no|\n");
    EXPECT_EQ(columns("DEFECTS").find("newcol"), std::string::npos);
}

TEST_F(FieldTool, CreateAndModifyWriteTheTableAndKeepTheHiddenCopy) {
    ToolRun r = tool({"-object", "Defect"}, "1\nplatform\n\n\nPlatform\ny\ny\n\ny\n5\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(homeFile(TABLE), "yes|platform|platform|platform|Platform|yes|yes|\n");
    EXPECT_NE(columns("DEFECTS").find("platform"), std::string::npos);
    // A second field: the first table becomes the hidden copy.  A type that
    // config.ld lacks is kept after the warning.
    r = tool({"-object", "Defect"}, "1\nos\nopsys\nOper System\n\nn\nnoSuchType\n\n\n5\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(msgFormat(1596)), std::string::npos);
    EXPECT_EQ(homeFile(TABLE),
              "yes|platform|platform|platform|Platform|yes|yes|\nyes|os|opsys|Oper System||no|no|noSuchType\n");
    EXPECT_EQ(homeFile(HIDDEN), "yes|platform|platform|platform|Platform|yes|yes|\n");
    // Modify: empty answers keep, n clears the title and the type.
    r = tool({"-object", "Defect"}, "2\nos\n\nOS\nn\nno\n\nn\n5\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(homeFile(TABLE),
              "yes|platform|platform|platform|Platform|yes|yes|\nno|os|opsys|OS||no|no|\n");
    // An unknown column to modify ends the action.
    r = tool({"-object", "Defect"}, "2\nnothere\n\n5\n");
    EXPECT_NE(r.err.find(msgGet(1592)), std::string::npos);
    // The display shows both lines.
    EXPECT_NE(r.out.find("\nno       os                opsys             OS"), std::string::npos) << r.out;
}

TEST_F(FieldTool, TwentyActiveFieldsAreTheMost) {
    std::string twenty, cols;
    for (int i = 0; i < 20; i++) twenty += "yes|f" + std::to_string(i) + "|a" + std::to_string(i) + "|L" + std::to_string(i) + "||no|no|\n";
    twenty += "no|spare|spare|Spare||no|no|\n";
    for (int i = 0; i < 20; i++) cols += "ALTER TABLE DEFECTS ADD COLUMN f" + std::to_string(i) + " VARCHAR2(171);";
    ASSERT_EQ(familySql(family, cols + "ALTER TABLE DEFECTS ADD COLUMN spare VARCHAR2(171);"), 0);
    writeHome(TABLE, twenty);
    // Create is refused before any question; modifying an inactive line to
    // active asks again.
    ToolRun r = tool({"-object", "Defect"}, "1\n\n2\nspare\n\n\n\nyes\n\nno\n\n\n\n5\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(msgGet(1590)), std::string::npos) << r.err;
    EXPECT_EQ(homeFile(TABLE), twenty);  // "no" kept after the refusal
}

TEST_F(FieldTool, ReportFormatsAreWrittenCheckedAndEdited) {
    std::string editor = family.home + "/editor";
    // The editor drops the last table directive (nine columns, eight
    // elements), which the server takes.
    writeHome("editor", "#!/bin/sh\nsed -i 's/ %-55.55s$//' \"$1\"\n");
    chmod(editor.c_str(), 0755);
    // Without a file the built-in formats are written; an editor that leaves
    // the copy unchanged saves them as they are.
    ToolRun r = tool({"-object", "Defect"}, "3\n5\n", {"EDITOR=true"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string builtIn = fileText(std::string(BUILD_TAVO_HOME) + "/install/DefectConfigFormat.default");
    EXPECT_EQ(homeFile(FORMAT), builtIn);
    EXPECT_NE(r.out.find(msgGet(1621)), std::string::npos);
    // A change that fails the table check is saved when the operator does
    // not edit again.
    r = tool({"-object", "Defect"}, "3\n\nn\n5\n", {"EDITOR=" + editor});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(msgGet(1617)), std::string::npos) << r.err;
    std::string saved = homeFile(FORMAT);
    EXPECT_NE(saved.find("%-3.3s %-3.3ld\n\n:\n"), std::string::npos) << saved;
    // Dropping the last column instead leaves a directive without its
    // column, which the server rejects: the file keeps its formats.
    writeHome("editor", "#!/bin/sh\nsed -i 's/,severity,age,abstract$/,severity,age/' \"$1\"\n");
    writeHome(FORMAT, builtIn);
    r = tool({"-object", "Defect"}, "3\n\n\nn\n5\n", {"EDITOR=" + editor});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(msgGet(1617)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(msgGet(1766, 999, 1999, (family.home + "/" + FORMAT).c_str())), std::string::npos) << r.err;
    EXPECT_EQ(homeFile(FORMAT), builtIn);
    // A column that is not in the view, and an element that does not fit.
    std::string text = builtIn;
    text.replace(text.find("prefix,name,compName,state"), 26, "prefix,name,compName,nosuch");
    writeHome(FORMAT, text);
    r = tool({"-object", "Defect"}, "3\n\nn\n5\n", {"EDITOR=true"});
    EXPECT_NE(r.err.find(msgGet(1616, "nosuch")), std::string::npos) << r.err;
    text = builtIn;
    text.replace(text.find("%-3.3ld %-55.55s"), 16, "%-3.3s %-55.55s");
    writeHome(FORMAT, text);
    r = tool({"-object", "Defect"}, "3\n\nn\n5\n", {"EDITOR=true"});
    EXPECT_NE(r.out.find("** About Column \"age\" and it's format \"%-3.3s\" : "), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(msgGet(1632)), std::string::npos);
    // A file without its TableViewHeader section.
    writeHome(FORMAT, builtIn.substr(0, builtIn.find("# TableViewHeader")));
    r = tool({"-object", "Defect"}, "3\n\nn\n5\n", {"EDITOR=true"});
    EXPECT_NE(r.err.find(msgGet(1614)), std::string::npos);
}

TEST_F(FieldTool, HelpIsShownThroughMore) {
    ToolRun r = tool({"-object", "User"}, "4\n5\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("fieldtool - the configurable fields of a family"), std::string::npos) << r.out;
    std::string home = copyTavoHome();
    unlink((home + "/install/ConfigFieldHelp").c_str());
    r = tool({"-object", "User"}, "4\n\n5\n");
    EXPECT_NE(r.err.find(msgGet(1613, (home + "/install/ConfigFieldHelp").c_str())), std::string::npos) << r.err;
}

TEST_F(FieldTool, LengthsCountCharactersInAMultibyteLocale) {
    ASSERT_EQ(familySql(family, "ALTER TABLE USERS ADD COLUMN team VARCHAR2(171);"), 0);
    std::string e15, e16;
    for (int i = 0; i < 15; i++) e15 += "\xc3\xa9";  // 15 characters, 30 bytes
    e16 = e15 + "\xc3\xa9";
    const struct {
        const char *locale;
        std::string label;
        int status;
    } cases[] = {
        {"C.UTF-8", e15, 0},
        {"C.UTF-8", e16, 15},
        {"C", e15, 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.label.size()));
        writeHome("configField/UserConfigTbl", "yes|team|team|" + c.label + "||no|no|\n");
        ToolRun r = tool({"-object", "User"}, "\n5\n", {std::string("LC_ALL=") + c.locale});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.status == 15) {
            EXPECT_NE(r.err.find(msgGet(1599)), std::string::npos) << r.err;
        }
    }
}

TEST_F(FieldTool, AnAnswerHoldingTheSeparatorOrAControlCharacterIsRefused) {
    // The answers of a create after the column: attribute, label, title,
    // Create (n), type, the commit.  The hostile answer at one place is
    // refused (Enter after the error), and the good one is asked again.
    const std::vector<std::string> good = {"osattr", "OS label", "OS title", "n", "", "y"};
    const struct {
        size_t at;
        std::string answer;
        int message;          // 1860 for a character no answer holds, 1751 for no UTF-8
        const char *excerpt;  // of 1860: the answer from that character on, escaped
    } cases[] = {
        {0, "x|y", 1860, "|y"}, {1, "x|y", 1860, "|y"}, {2, "a|b|c", 1860, "|b|c"}, {4, "t|-x", 1860, "|-x"},
        {0, "x\x01y", 1860, "\\u0001y"}, {1, "x\ry", 1860, "\\u000dy"}, {2, "x\x1by", 1860, "\\u001by"},
        {4, "t\x7f", 1860, "\\u007f"},
        // C1 controls and the Unicode line and paragraph separators.
        {0, "x\xc2\x85y", 1860, "\\u0085y"}, {1, "x\xc2\x9by", 1860, "\\u009by"},
        {2, "x\xe2\x80\xa8y", 1860, "\\u2028y"}, {4, "t\xe2\x80\xa9", 1860, "\\u2029"},
        // Spaces that look like a blank or like nothing, and format characters:
        // a no-break space, a zero-width space, a byte-order mark, a
        // right-to-left override, an ideographic space.
        {1, "OS\xc2\xa0label", 1860, "\\u00a0labe"}, {2, "x\xe2\x80\x8by", 1860, "\\u200by"},
        {0, "x\xef\xbb\xbfy", 1860, "\\ufeffy"}, {4, "t\xe2\x80\xae", 1860, "\\u202e"},
        {1, "x\xe3\x80\x80y", 1860, "\\u3000y"},
        // A bare C1 byte, a cut sequence, an overlong '/', a surrogate.
        {1, "x\x85y", 1751, ""}, {2, "x\xc3", 1751, ""}, {0, "x\xc0\xafy", 1751, ""}, {4, "t\xed\xa0\x80", 1751, ""},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " " + c.answer);
        std::string column = "col" + std::to_string(n++);
        std::string input = "1\n" + column + "\n";
        for (size_t i = 0; i < good.size(); i++) {
            if (i == c.at) input += c.answer + "\n\n";
            input += good[i] + "\n";
        }
        ToolRun r = tool({"-object", "Defect"}, input + "5\n", {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string message = c.message == 1860 ? msgGet(1860, c.excerpt) : msgGet(c.message);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        std::string table = homeFile(TABLE);
        std::string line = "yes|" + column + "|osattr|OS label|OS title|no|no|\n";
        EXPECT_EQ(table.substr(table.size() - std::min(table.size(), line.size())), line);
        // Every later run reads the table.
        r = tool({"-object", "Defect"}, "5\n");
        EXPECT_EQ(r.status, 0) << r.err;
        // The next create begins without a table (the attribute and label
        // are taken again).
        unlink((family.home + "/" + TABLE).c_str());
    }
}

TEST_F(FieldTool, ANewLineThatTheReaderWouldRefuseChangesNothing) {
    // Fifteen characters of four bytes each in four fields: a line of more
    // than 255 bytes, which the table reader refuses.
    std::string wide;
    for (int i = 0; i < 15; i++) wide += "\xf0\x9f\x98\x80";
    std::string input = "1\nwidecol\n" + wide + "\n" + wide + "\n" + wide + "\nn\n" + wide + "\n\n\n5\n";
    ToolRun r = tool({"-object", "Defect"}, input, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(msgGet(1602)), std::string::npos) << r.err;
    EXPECT_EQ(homeFile(TABLE), "<none>");
    EXPECT_EQ(columns("DEFECTS").find("widecol"), std::string::npos) << "the column was added";
}

TEST_F(FieldTool, TheFamilysOwnHomeSpelledOtherwiseAsTheSourceCopiesNothing) {
    ToolRun r = tool({"-object", "Defect", "-source", "default", "-s"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string table = homeFile(TABLE), format = homeFile(FORMAT);
    ASSERT_NE(table, "");
    ASSERT_NE(format, "");
    std::string link = sandboxDir() + "/" + family.name + "-home";
    ASSERT_EQ(symlink(family.home.c_str(), link.c_str()), 0);
    for (const std::string &source : {family.home + "/", family.home + "/.", link}) {
        SCOPED_TRACE(source);
        r = tool({"-object", "Defect", "-source", source, "-s"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(homeFile(TABLE), table);
        EXPECT_EQ(homeFile(FORMAT), format);
    }
    unlink(link.c_str());
    // Another home whose configField is the family's: its files are read
    // whole before the family's are replaced.
    std::string other = sandboxDir() + "/" + family.name + "-other";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(symlink((family.home + "/configField").c_str(), (other + "/configField").c_str()), 0);
    r = tool({"-object", "Defect", "-source", other, "-s"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(homeFile(TABLE), table);
    EXPECT_EQ(homeFile(FORMAT), format);
    unlink((other + "/configField").c_str());
    rmdir(other.c_str());
}
