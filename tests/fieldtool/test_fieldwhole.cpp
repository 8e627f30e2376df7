// test_fieldwhole.cpp - the field tool's files are replaced whole or not at
// all: a source is read within its bound and checked as its readers check
// it before the family's files change, a full configField leaves the old
// formats, a created field whose table cannot be saved takes its column
// back, every replaced file keeps its mode with no temporary left, and a
// create failed or killed at any step of its own (the fault injector) leaves
// every file whole and the table in step with the database.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "faultinject.h"
#include "fieldfixture.h"
#include "msg.h"
#include "sandbox.h"
#include "listing.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *TABLE = "configField/DefectConfigTbl";
constexpr const char *HIDDEN = "configField/.DefectConfigTbl";
constexpr const char *FORMAT = "configField/DefectConfigFormat";
constexpr const char *LOCK = ".fieldtool.lock";  // the run's lock file in configField
constexpr uid_t OTHER = 65534;  // the account of the source family (nobody)

// A file's text, "<none>" when missing.
std::string fileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes a file as root, owned by uid with mode.
void writeOwned(const std::string &path, const std::string &text, uid_t uid, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(chown(path.c_str(), uid, uid), 0) << path;
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// The names of a directory that no file of the tool is: temporaries of a
// replacement, or anything else unexpected; "" when there are none.
std::string strayNames(const std::string &dir, const std::vector<std::string> &expected) {
    std::string stray;
    for (const std::string &name : listing::names(dir))
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) stray += name + " ";
    return stray;
}

// The text of message 1794 for path with reason message n (and its
// argument).
std::string refusal(const std::string &path, int n, long argument = 0) {
    std::string why = msgGet(n, argument);
    return msgGet(1794, path.c_str(), why.c_str());
}

// The permission bits of path, -1 when it is missing.
int modeOf(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// True when the comma-separated list holds name.
bool holds(const std::string &list, const std::string &name) {
    return ("," + list + ",").find("," + name + ",") != std::string::npos;
}

}  // namespace

using FieldWhole = FieldFixture;

TEST_F(FieldWhole, ASourceIsReadWithinItsBoundAndCheckedBeforeTheFamilysFilesChange) {
    toolTimeout = 20;  // a source that makes the tool wait fails the case, not the suite
    std::string install = std::string(BUILD_TAVO_HOME) + "/install/";
    const std::string goodTable = fileText(install + "DefectConfigTbl.default");
    const std::string goodFormat = fileText(install + "DefectConfigFormat.default");
    ASSERT_NE(goodTable, "<none>");
    ASSERT_NE(goodFormat.find("%-3.3ld"), std::string::npos);
    const std::string ownTable = "no|old|old|Old||no|no|\n", ownFormat = "# the family's own\n";
    // A source family of another account; files of root beside it.
    std::string src = sandboxDir() + "/" + family.name + "-src", cf = src + "/configField";
    std::string table = cf + "/DefectConfigTbl", format = cf + "/DefectConfigFormat";
    std::string rootFile = sandboxDir() + "/" + family.name + "-root";
    std::string many;
    for (int i = 0; i < 51; i++) many += "no|c" + std::to_string(i) + "|a" + std::to_string(i) + "|L" + std::to_string(i) + "||no|no|\n";
    std::string badDirective = goodFormat;
    badDirective.replace(badDirective.find("%-3.3ld"), 7, "%-3.3x");
    const struct {
        const char *what;
        std::function<void()> make;  // changes the good source
        int status;
        std::string message;
    } cases[] = {
        {"a table line the reader refuses", [&] { writeOwned(table, goodTable + "yes|c 1|a1|L||no|no|\n", OTHER, 0644); },
         15, msgGet(1598)},
        {"a table of 51 lines", [&] { writeOwned(table, many, OTHER, 0644); }, 15, msgGet(1795, 50, 255)},
        {"a format with a directive the server does not print",
         [&] { writeOwned(format, badDirective, OTHER, 0644); }, 12, msgGet(1801, format.c_str())},
        {"a format whose last line has no line end",
         [&] { writeOwned(format, goodFormat.substr(0, goodFormat.size() - 1), OTHER, 0644); }, 12,
         msgGet(1801, format.c_str())},
        {"a table that is a fifo",
         [&] {
             unlink(table.c_str());
             ASSERT_EQ(mkfifo(table.c_str(), 0644), 0);
             ASSERT_EQ(chown(table.c_str(), OTHER, OTHER), 0);
         },
         8, refusal(table, 1797)},
        {"a table that is /dev/zero",
         [&] {
             unlink(table.c_str());
             ASSERT_EQ(symlink("/dev/zero", table.c_str()), 0);
         },
         8, refusal(table, 1797)},
        {"a table that is a directory",
         [&] {
             unlink(table.c_str());
             ASSERT_EQ(mkdir(table.c_str(), 0755), 0);
         },
         8, refusal(table, 1796)},
        {"a table that links to a file of root",
         [&] {
             writeOwned(rootFile, goodTable, 0, 0644);
             unlink(table.c_str());
             ASSERT_EQ(symlink(rootFile.c_str(), table.c_str()), 0);
         },
         8, refusal(table, 1799, 0L)},
        {"a table that links to a file the family may not read",
         [&] {
             writeOwned(rootFile, goodTable, 0, 0600);
             unlink(table.c_str());
             ASSERT_EQ(symlink(rootFile.c_str(), table.c_str()), 0);
         },
         8, msgGet(1577, table.c_str())},
        {"a format that is a fifo",
         [&] {
             unlink(format.c_str());
             ASSERT_EQ(mkfifo(format.c_str(), 0644), 0);
             ASSERT_EQ(chown(format.c_str(), OTHER, OTHER), 0);
         },
         12, refusal(format, 1797)},
        {"a format larger than any", [&] { writeOwned(format, goodFormat + std::string(30000, '#') + "\n", OTHER, 0644); },
         12, "is not copied: it is larger than"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(src);
        unlink(rootFile.c_str());
        ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(cf.c_str(), 0755), 0);
        ASSERT_EQ(chown(src.c_str(), OTHER, OTHER), 0);
        ASSERT_EQ(chown(cf.c_str(), OTHER, OTHER), 0);
        writeOwned(table, goodTable, OTHER, 0644);
        writeOwned(format, goodFormat, OTHER, 0644);
        c.make();
        writeHome(TABLE, ownTable);
        writeHome(FORMAT, ownFormat);
        ToolRun r = tool({"-object", "Defect", "-source", src}, "y\n\n5\n");
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(homeFile(TABLE), ownTable);
        EXPECT_EQ(homeFile(FORMAT), ownFormat);
        EXPECT_EQ(strayNames(family.home + "/configField", {"DefectConfigTbl", "DefectConfigFormat", LOCK}), "");
        // A silent run (the restore's) ends with 99, changing nothing either.
        r = tool({"-object", "Defect", "-source", src, "-s"});
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 99) << r.out << r.err;
        EXPECT_EQ(homeFile(TABLE), ownTable);
        EXPECT_EQ(homeFile(FORMAT), ownFormat);
    }
    EXPECT_FALSE(holds(columns("DEFECTS"), "platform"));
    // The good source of the other account is copied, and the database
    // follows it.
    fs::remove_all(src);
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(cf.c_str(), 0755), 0);
    ASSERT_EQ(chown(src.c_str(), OTHER, OTHER), 0);
    writeOwned(table, goodTable, OTHER, 0644);
    writeOwned(format, goodFormat, OTHER, 0644);
    ToolRun r = tool({"-object", "Defect", "-source", src}, "y\n\n5\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(homeFile(TABLE), goodTable);
    EXPECT_EQ(homeFile(FORMAT), goodFormat);
    EXPECT_TRUE(holds(columns("DEFECTVIEW"), "platform"));
    fs::remove_all(src);
    unlink(rootFile.c_str());
}

TEST_F(FieldWhole, TheDatabaseKindTheFieldTypesAndTheTemplateAreReadWithinTheirBounds) {
    toolTimeout = 20;  // a file that makes the tool wait fails the case, not the suite
    const std::string home = copyTavoHome();
    const std::string mkdb = home + "/install/mkdb", configLd = family.home + "/config.ld",
                      dbTemplate = home + "/install/DefectConfigDBTemplate";
    const std::string shippedMkdb = fileText(mkdb), shippedTemplate = fileText(dbTemplate);
    ASSERT_NE(shippedTemplate, "<none>");
    // What is put in a file's place, and the reason that the message gives.
    const struct {
        const char *what;
        std::function<int(const std::string &, size_t)> make;
        std::function<std::string(size_t)> reason;
    } kinds[] = {
        {"a fifo", [](const std::string &p, size_t) { return mkfifo(p.c_str(), 0644); },
         [](size_t) { return std::string(msgGet(1797)); }},
        {"/dev/zero", [](const std::string &p, size_t) { return symlink("/dev/zero", p.c_str()); },
         [](size_t) { return std::string(msgGet(1797)); }},
        {"a directory", [](const std::string &p, size_t) { return mkdir(p.c_str(), 0755); },
         [](size_t) { return std::string(msgGet(1796)); }},
        {"a file one byte past the bound",
         [](const std::string &p, size_t limit) {
             int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             int rc = fd >= 0 && ftruncate(fd, static_cast<off_t>(limit + 1)) == 0 ? 0 : -1;
             if (fd >= 0) close(fd);
             return rc;
         },
         [](size_t limit) { return std::string(msgGet(1798, static_cast<unsigned long>(limit))); }},
    };
    // Each file with its bound, the run that reads it, and how that run ends.
    const struct {
        const char *what;
        std::string path;
        size_t limit;
        std::string input;
        int status, message;
    } files[] = {
        {"install/mkdb", mkdb, 1u << 20, "\n", 25, 1825},
        // The type question of a create.
        {"config.ld", configLd, 8u << 20, "1\nos\nopsys\nOper System\n\nn\nsomeType\n\n5\n", 0, 1826},
        {"the database template", dbTemplate, 1u << 20, "1\nplatform\n\n\nPlatform\ny\ny\n\ny\n5\n", 34, 1827},
    };
    for (const auto &f : files) {
        for (const auto &k : kinds) {
            SCOPED_TRACE(std::string(f.what) + " that is " + k.what);
            fs::remove_all(f.path);
            ASSERT_EQ(k.make(f.path, f.limit), 0) << strerror(errno);
            ToolRun r = tool({"-object", "Defect"}, f.input);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, f.status) << r.out << r.err;
            std::string said = msgGet(f.message, f.path.c_str(), k.reason(f.limit).c_str());
            EXPECT_NE((r.out + r.err).find(said), std::string::npos) << r.out << r.err;
            EXPECT_EQ(homeFile(TABLE), "<none>");
            EXPECT_FALSE(holds(columns("DEFECTS"), "platform"));
            fs::remove_all(f.path);
        }
        // The file as shipped (config.ld as the family was made: empty).
        std::ofstream(f.path) << (f.path == mkdb ? shippedMkdb : f.path == dbTemplate ? shippedTemplate : "");
        chmod(f.path.c_str(), 0644);
    }
}

TEST_F(FieldWhole, AFormatEditOnAFullConfigFieldKeepsTheOldFormats) {
    std::string builtIn = fileText(std::string(BUILD_TAVO_HOME) + "/install/DefectConfigFormat.default");
    std::string target = family.home + "/configField";
    std::string options = "size=64k,mode=0755,uid=" + std::to_string(family.uid) + ",gid=" + std::to_string(family.gid);
    ASSERT_EQ(mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()), 0) << strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{target};
    writeHome(FORMAT, builtIn);
    // The editor lengthens the stanza and the header, within the server's
    // limits, past one page of the file system, then fills the file system
    // (while the file fill is there).
    writeHome("fill", "");
    std::string y = std::string(700, 'y'), x = std::string(850, 'x');
    writeHome("editor", "#!/bin/sh\nsed -i -e '/^# StanzaViewFormat/a " + y + "' -e '/^# StanzaViewFormat/a " + y +
                            "' -e '/^# TableViewHeader/a " + x + "' -e '/^# TableViewHeader/a " + x +
                            "' \"$1\"\n[ -e \"$HOME/fill\" ] && dd if=/dev/zero of=\"$HOME/configField/filler\" "
                            "bs=1k 2>/dev/null\nexit 0\n");
    chmod((family.home + "/editor").c_str(), 0755);
    ToolRun r = tool({"-object", "Defect"}, "3\n5\n", {"EDITOR=" + family.home + "/editor"});
    EXPECT_EQ(r.status, 44) << r.out << r.err;
    EXPECT_NE(r.err.find(msgGet(1790, (family.home + "/" + FORMAT).c_str(), strerror(ENOSPC))), std::string::npos)
        << r.err;
    EXPECT_EQ(homeFile(FORMAT), builtIn);
    EXPECT_EQ(strayNames(target, {"DefectConfigFormat", "filler", LOCK}), "");
    // With room again the edit is saved whole.
    unlink((target + "/filler").c_str());
    unlink((family.home + "/fill").c_str());
    r = tool({"-object", "Defect"}, "3\n5\n", {"EDITOR=" + family.home + "/editor"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string saved = homeFile(FORMAT);
    EXPECT_GT(saved.size(), 4096u);
    EXPECT_NE(saved.find("# StanzaViewFormat\n" + y + "\n" + y + "\n"), std::string::npos);
    EXPECT_NE(saved.find("# TableViewHeader\n" + x + "\n" + x + "\n"), std::string::npos);
    EXPECT_EQ(saved.substr(saved.size() - 3), "\n:\n");
}

TEST_F(FieldWhole, ACreatedFieldWhoseTableCannotBeSavedTakesItsColumnBack) {
    ASSERT_EQ(familySql(family, "ALTER TABLE DEFECTS ADD COLUMN old VARCHAR2(171);"), 0);
    const std::string table = "no|old|old|Old||no|no|\n";
    writeHome(TABLE, table);
    writeHome(FORMAT, fileText(std::string(BUILD_TAVO_HOME) + "/install/DefectConfigFormat.default"));
    ToolRun r = tool({"-object", "Defect", "-source", family.name, "-s"});  // the views take the table's column
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_TRUE(holds(columns("DEFECTVIEW"), "old"));
    // The hidden copy cannot be written: a directory stands in its place.
    std::string hidden = family.home + "/" + HIDDEN;
    ASSERT_EQ(mkdir(hidden.c_str(), 0755), 0);
    ASSERT_EQ(chown(hidden.c_str(), family.uid, family.gid), 0);
    const std::string create = "1\nteam\n\n\n\nn\n\ny\n5\n";
    std::string defects = columns("DEFECTS"), view = columns("DEFECTVIEW");
    r = tool({"-object", "Defect"}, create);
    EXPECT_EQ(r.status, 33) << r.out << r.err;
    std::string tablePath = family.home + "/" + TABLE;
    EXPECT_NE(r.err.find(msgGet(1791, tablePath.c_str(), hidden.c_str(), strerror(EISDIR))), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(msgGet(1803, "team")), std::string::npos) << r.err;
    EXPECT_EQ(homeFile(TABLE), table);
    EXPECT_EQ(columns("DEFECTS"), defects);
    EXPECT_EQ(columns("DEFECTVIEW"), view);
    // A column that was in the database before (a kill between the commit
    // and the save leaves one) stays there; the views follow the table.
    ASSERT_EQ(familySql(family, "ALTER TABLE DEFECTS ADD COLUMN team VARCHAR2(171);"), 0);
    r = tool({"-object", "Defect"}, create);
    EXPECT_EQ(r.status, 33) << r.out << r.err;
    EXPECT_EQ(homeFile(TABLE), table);
    EXPECT_TRUE(holds(columns("DEFECTS"), "team"));
    EXPECT_FALSE(holds(columns("DEFECTVIEW"), "team"));
    // Creating the field again takes that column.
    ASSERT_EQ(rmdir(hidden.c_str()), 0);
    r = tool({"-object", "Defect"}, create);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(homeFile(TABLE), table + "yes|team|team|team||no|no|\n");
    EXPECT_EQ(homeFile(HIDDEN), table);
    EXPECT_TRUE(holds(columns("DEFECTVIEW"), "team"));
}

// A symbolic link at either scratch name (the hidden copy of the table,
// the statements file) is replaced itself: a create never writes through
// it, neither into another file (its bytes stay) nor into the family's
// database, which stays sound and takes the new column.
TEST_F(FieldWhole, ALinkAtAScratchNameIsReplacedAndNeverWrittenThrough) {
    ASSERT_EQ(familySql(family, "ALTER TABLE DEFECTS ADD COLUMN old VARCHAR2(171);"), 0);
    const std::string table = "no|old|old|Old||no|no|\n";
    writeHome(TABLE, table);
    writeHome(FORMAT, fileText(std::string(BUILD_TAVO_HOME) + "/install/DefectConfigFormat.default"));
    ToolRun r = tool({"-object", "Defect", "-source", family.name, "-s"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string db = family.home + "/db/" + family.name + ".db", victim = family.home + "/victim.db";
    ASSERT_EQ(familySql(family, "PRAGMA wal_checkpoint(TRUNCATE);"), 0);
    fs::copy_file(db, victim);
    ASSERT_EQ(chown(victim.c_str(), family.uid, family.gid), 0);
    const std::string victimBytes = fileText(victim);
    ASSERT_GT(victimBytes.size(), 4096u);
    const char *scratch[] = {HIDDEN, "configField/.DefectConfigDBTemplate"};
    struct Case {
        const char *field;
        std::string target;
    } cases[] = {{"team", victim}, {"area", db}};
    std::string expected = table;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        for (const char *name : scratch) {
            std::string at = family.home + "/" + name;
            fs::remove(at);
            ASSERT_EQ(symlink(c.target.c_str(), at.c_str()), 0);
            ASSERT_EQ(lchown(at.c_str(), family.uid, family.gid), 0);
        }
        r = tool({"-object", "Defect"}, std::string("1\n") + c.field + "\n\n\n\nn\n\ny\n5\n");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(fileText(victim), victimBytes) << "written through a link";
        for (const char *name : scratch) EXPECT_FALSE(fs::is_symlink(family.home + "/" + name)) << name;
        EXPECT_EQ(homeFile(HIDDEN), expected);
        expected += std::string("yes|") + c.field + "|" + c.field + "|" + c.field + "||no|no|\n";
        EXPECT_EQ(homeFile(TABLE), expected);
        std::string check;
        EXPECT_EQ(familySql(family, "PRAGMA quick_check;", &check), 0);
        EXPECT_EQ(check, "ok\n");
        EXPECT_TRUE(holds(columns("DEFECTS"), c.field));
    }
}

TEST_F(FieldWhole, ReplacedFilesKeepTheirModeAndLeaveNoTemporary) {
    std::string builtIn = fileText(std::string(BUILD_TAVO_HOME) + "/install/DefectConfigFormat.default");
    ASSERT_EQ(familySql(family, "ALTER TABLE DEFECTS ADD COLUMN old VARCHAR2(171);"), 0);
    writeHome(TABLE, "no|old|old|Old||no|no|\n");
    writeHome(FORMAT, builtIn);
    std::string table = family.home + "/" + TABLE, format = family.home + "/" + FORMAT;
    ASSERT_EQ(chmod(table.c_str(), 0600), 0);
    ASSERT_EQ(chmod(format.c_str(), 0640), 0);
    const std::vector<std::string> files = {"DefectConfigTbl", ".DefectConfigTbl", "DefectConfigFormat",
                                            ".DefectConfigDBTemplate", LOCK};
    // A modify, a format edit, a copy of the defaults.
    ToolRun r = tool({"-object", "Defect"}, "2\nold\n\nOld2\n\n\n\n\n5\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(homeFile(TABLE), "no|old|old|Old2||no|no|\n");
    EXPECT_EQ(homeFile(HIDDEN), "no|old|old|Old||no|no|\n");
    EXPECT_EQ(modeOf(table), 0600);
    EXPECT_EQ(modeOf(family.home + "/" + HIDDEN), 0600);
    r = tool({"-object", "Defect"}, "3\n5\n", {"EDITOR=true"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(modeOf(format), 0640);
    r = tool({"-object", "Defect", "-source", "default", "-s"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(modeOf(table), 0600);
    EXPECT_EQ(modeOf(format), 0640);
    EXPECT_EQ(strayNames(family.home + "/configField", files), "");
}

TEST_F(FieldWhole, EveryFailingOrKilledStepOfACreateOrACopyLeavesWholeFilesInStepWithTheDatabase) {
    // The family before the run: a table of one field whose column the
    // database and its views hold, a hidden copy, its own formats, the
    // statements of the last update.
    const std::string install = std::string(BUILD_TAVO_HOME) + "/install/";
    const std::string t0 = "no|old|old|Old||no|no|\n", t1 = t0 + "yes|team|team|team||no|no|\n";
    const std::string h0 = "no|older|older|Older||no|no|\n";
    const std::string f0 = fileText(install + "DefectConfigFormat.default") + "# the family's own\n";
    const std::string tDefault = fileText(install + "DefectConfigTbl.default");
    const std::string fDefault = fileText(install + "DefectConfigFormat.default");
    ASSERT_EQ(familySql(family, "ALTER TABLE DEFECTS ADD COLUMN old VARCHAR2(171);"), 0);
    writeHome(TABLE, t0);
    writeHome(FORMAT, f0);
    ToolRun r = tool({"-object", "Defect", "-source", family.name, "-s"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    writeHome(HIDDEN, h0);
    const std::string statements = "configField/.DefectConfigDBTemplate";
    const std::string s0 = homeFile(statements);
    std::string db = family.home + "/db/" + family.name + ".db", saved = family.home + "/saved.db";
    ASSERT_EQ(familySql(family, "PRAGMA wal_checkpoint(TRUNCATE);"), 0);  // the database whole in its file
    fs::copy_file(db, saved);
    const std::vector<std::string> files = {"DefectConfigTbl", ".DefectConfigTbl", "DefectConfigFormat",
                                            ".DefectConfigDBTemplate", LOCK};
    // Puts the family back as it was before the run.
    auto reset = [&] {
        for (const std::string &suffix : {"-wal", "-shm", "-journal"}) unlink((db + suffix).c_str());
        fs::copy_file(saved, db, fs::copy_options::overwrite_existing);
        ASSERT_EQ(chown(db.c_str(), family.uid, family.gid), 0);
        writeHome(TABLE, t0);
        writeHome(HIDDEN, h0);
        writeHome(FORMAT, f0);
        writeHome(statements, s0);
        for (const auto &e : fs::directory_iterator(family.home + "/configField"))
            if (std::find(files.begin(), files.end(), e.path().filename()) == files.end()) fs::remove_all(e.path());
    };
    std::string ctl = family.home + "/fault";
    ASSERT_EQ(faultControlMake(ctl, family.uid, family.gid), 0);
    std::vector<std::string> env = faultEnvironment(ctl);
    // A family of another account with the default files, for an
    // interactive copy.
    std::string src = sandboxDir() + "/" + family.name + "-src", cf = src + "/configField";
    fs::remove_all(src);
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(cf.c_str(), 0755), 0);
    ASSERT_EQ(chown(src.c_str(), OTHER, OTHER), 0);
    writeOwned(cf + "/DefectConfigTbl", tDefault, OTHER, 0644);
    writeOwned(cf + "/DefectConfigFormat", fDefault, OTHER, 0644);
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string input;
        std::string table, hidden, format;  // what they hold after the run
        std::string column;                 // the column that the run adds
        std::string pass0;                  // the statements of the first pass
        // The table is in step with the database after a kill too: the
        // columns are committed before the files change.
        bool inStepKilled;
    } runs[] = {
        {"a create", {"-object", "Defect"}, "1\nteam\n\n\n\nn\n\ny\n5\n", t1, t0, f0, "team",
         "\nALTER TABLE DEFECTS ADD COLUMN team VARCHAR2(171);\n", true},
        {"a copy of the defaults", {"-object", "Defect", "-source", "default", "-s"}, "", tDefault, h0, fDefault,
         "platform", "\nALTER TABLE DEFECTS ADD COLUMN platform VARCHAR2(171);\n", true},
        {"a copy of another family", {"-object", "Defect", "-source", src}, "y\ny\n5\n", tDefault, h0, fDefault,
         "platform", "\nALTER TABLE DEFECTS ADD COLUMN platform VARCHAR2(171);\n", true},
    };
    const struct {
        FaultAction action;
        const char *name;
    } actions[] = {{FA_FAIL, "fail"}, {FA_KILL_BEFORE, "kill before"}, {FA_KILL_AFTER, "kill after"}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.what);
        reset();
        ASSERT_EQ(faultArm(ctl, {FK_ALL, 0, FA_COUNT}), 0);
        r = tool(run.args, run.input, env);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_EQ(homeFile(TABLE), run.table);
        ASSERT_EQ(homeFile(FORMAT), run.format);
        const std::string s1 = homeFile(statements);
        long long points = faultRead(ctl).count;
        ASSERT_GT(points, 4);
        for (long long n = 1; n <= points; n++) {
            for (const auto &a : actions) {
                reset();
                ASSERT_EQ(faultArm(ctl, {FK_ALL, n, a.action, ENOSPC}), 0);
                r = tool(run.args, run.input, env);
                FaultShot shot = faultRead(ctl);
                SCOPED_TRACE(std::string(a.name) + " at point " + std::to_string(n) + " of " + std::to_string(points) +
                             ": " + faultKindName(shot.kind) + " " + shot.what + " by " + shot.program);
                ASSERT_TRUE(shot.fired);
                std::string table = homeFile(TABLE), hidden = homeFile(HIDDEN), format = homeFile(FORMAT);
                std::string stmts = homeFile(statements);
                EXPECT_TRUE(table == t0 || table == run.table) << table;
                EXPECT_TRUE(hidden == h0 || hidden == run.hidden) << hidden;
                EXPECT_TRUE(format == f0 || format == run.format) << format;
                EXPECT_TRUE(stmts == s0 || stmts == run.pass0 || stmts == s1) << stmts;
                bool isNew = table == run.table && format == run.format;
                // A run that ends says which: 0 only with the new files, and
                // a failure puts back the old ones (a killed run may have
                // replaced them just before it was killed).
                // A failure of the tool's standard output alone (the table
                // shown, not a file of the tool) fails the run, with the
                // end's message, whichever files it left.
                bool outputFailed = shot.what.rfind("fd:1 ", 0) == 0 && r.status == 1 &&
                                    r.err.find("The output could not be written whole to standard output") != std::string::npos;
                if (a.action == FA_FAIL && outputFailed) {
                    EXPECT_EQ(r.signal, 0);
                } else if (a.action == FA_FAIL) {
                    EXPECT_EQ(r.signal, 0);
                    EXPECT_EQ(r.status == 0, isNew) << r.status << " " << r.out << r.err;
                    if (r.status != 0) EXPECT_TRUE(table == t0 && format == f0) << r.out << r.err;
                    if (r.status != 0 && shot.what.find("/db/") == std::string::npos)
                        EXPECT_EQ(hidden, h0) << r.out << r.err;
                } else {
                    EXPECT_EQ(r.signal, SIGKILL);
                }
                // Every column that the family's table names is in the table
                // and the view.  A failure of a file of the tool that keeps
                // the old table leaves no new column either.  (Not after a
                // failure of the database's own files: a failed sync at the
                // commit may leave the commit done.)
                bool dbFailed = a.action == FA_FAIL && shot.what.find("/db/") != std::string::npos;
                bool inStep = !dbFailed && (a.action == FA_FAIL || run.inStepKilled);
                std::string defects = columns("DEFECTS"), view = columns("DEFECTVIEW");
                std::string named = table == t0 ? "old" : run.column;
                if (inStep) EXPECT_TRUE(holds(defects, named) && holds(view, named)) << defects << "\n" << view;
                if (table == t0 && a.action == FA_FAIL && !dbFailed)
                    EXPECT_FALSE(holds(defects, run.column)) << r.out << r.err;
                // A failed run leaves no temporary; a killed one only those
                // that the next replacement removes.
                for (const auto &e : fs::directory_iterator(family.home + "/configField")) {
                    std::string name = e.path().filename();
                    if (std::find(files.begin(), files.end(), name) != files.end()) continue;
                    EXPECT_TRUE(a.action != FA_FAIL && name[0] == '.' && name.size() > 4 &&
                                name.compare(name.size() - 4, 4, ".tmp") == 0)
                        << name;
                }
                if (HasFailure()) return;
            }
        }
    }
    faultDisarm(ctl);
    fs::remove_all(src);
}

TEST_F(FieldWhole, AFailedDirectorySyncAtACreatesSaveLeavesTheTableAndTheColumnInStep) {
    // The sync of configField after the table's rename is the create's
    // last directory sync; its failure cannot take the rename back.
    ASSERT_EQ(familySql(family, "ALTER TABLE DEFECTS ADD COLUMN old VARCHAR2(171);"), 0);
    const std::string t0 = "no|old|old|Old||no|no|\n", t1 = t0 + "yes|team|team|team||no|no|\n";
    writeHome(TABLE, t0);
    writeHome(FORMAT, fileText(std::string(BUILD_TAVO_HOME) + "/install/DefectConfigFormat.default"));
    ToolRun r = tool({"-object", "Defect", "-source", family.name, "-s"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string ctl = family.home + "/fault";
    ASSERT_EQ(faultControlMake(ctl, family.uid, family.gid), 0);
    std::vector<std::string> env = faultEnvironment(ctl);
    const std::string create = "1\nteam\n\n\n\nn\n\ny\n5\n";
    std::string db = family.home + "/db/" + family.name + ".db", saved = family.home + "/saved.db";
    ASSERT_EQ(familySql(family, "PRAGMA wal_checkpoint(TRUNCATE);"), 0);
    fs::copy_file(db, saved);
    ASSERT_EQ(faultArm(ctl, {FK_SYNC, 0, FA_COUNT}), 0);
    r = tool({"-object", "Defect"}, create, env);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    long long points = faultRead(ctl).count, last = 0;
    std::istringstream log(faultLog(ctl, 1, points));
    std::string dir = family.home + "/configField";
    for (std::string line; std::getline(log, line);)
        if (line.size() > dir.size() && line.compare(line.size() - dir.size(), dir.size(), dir) == 0)
            last = std::stoll(line);
    ASSERT_GT(last, 0) << faultLog(ctl, 1, points);
    // The family as it was, then the create with that sync failing.
    for (const std::string &suffix : {"-wal", "-shm"}) unlink((db + suffix).c_str());
    fs::copy_file(saved, db, fs::copy_options::overwrite_existing);
    ASSERT_EQ(chown(db.c_str(), family.uid, family.gid), 0);
    writeHome(TABLE, t0);
    ASSERT_FALSE(holds(columns("DEFECTS"), "team"));
    ASSERT_EQ(faultArm(ctl, {FK_SYNC, last, FA_FAIL, EIO}), 0);
    r = tool({"-object", "Defect"}, create, env);
    FaultShot shot = faultRead(ctl);
    faultDisarm(ctl);
    ASSERT_TRUE(shot.fired);
    EXPECT_EQ(shot.what.substr(shot.what.size() - dir.size()), dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(homeFile(TABLE), t1);
    EXPECT_TRUE(holds(columns("DEFECTS"), "team"));
    EXPECT_TRUE(holds(columns("DEFECTVIEW"), "team"));
    r = tool({"-object", "Defect", "-s"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(FieldWhole, AFormatEditKilledLeavesNoScratchCopyThatTheNextEditKeeps) {
    std::string builtIn = fileText(std::string(BUILD_TAVO_HOME) + "/install/DefectConfigFormat.default");
    writeHome(FORMAT, builtIn);
    writeHome("editor", "#!/bin/sh\necho changed >> \"$1\"\nkill -9 $PPID\n");
    chmod((family.home + "/editor").c_str(), 0755);
    ToolRun r = tool({"-object", "Defect"}, "3\n5\n", {"EDITOR=" + family.home + "/editor"});
    EXPECT_EQ(r.signal, SIGKILL) << r.status << r.out << r.err;
    EXPECT_EQ(homeFile(FORMAT), builtIn);
    // Nothing in the temporary directory; beside the file only a temporary
    // under fileReplace's name, which the next edit removes.
    EXPECT_EQ(strayNames(family.home + "/tmp", {}), "");
    std::string left = strayNames(family.home + "/configField", {"DefectConfigFormat", LOCK});
    EXPECT_TRUE(left.rfind(".DefectConfigFormat.edit.", 0) == 0 && left.find(".tmp ") == left.size() - 5) << left;
    r = tool({"-object", "Defect"}, "3\n5\n", {"EDITOR=true"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(homeFile(FORMAT), builtIn);
    EXPECT_EQ(strayNames(family.home + "/tmp", {}), "");
    EXPECT_EQ(strayNames(family.home + "/configField", {"DefectConfigFormat", LOCK}), "");
}

TEST_F(FieldWhole, AFormatEditIsKeptWholeWithinTheServersLimitsAndRefusedBeyondThem) {
    std::string builtIn = fileText(std::string(BUILD_TAVO_HOME) + "/install/DefectConfigFormat.default");
    std::string path = family.home + "/" + FORMAT;
    std::string editor = family.home + "/editor";
    // Lines of literal text added to the stanza format and the header, each
    // section within 1999 characters, the file past 4096 bytes.
    auto lines = [](char c, int n, size_t width) {
        std::string text;
        for (int i = 0; i < n; i++) text += std::string(width, c) + "\n";
        return text;
    };
    const struct {
        const char *what;
        std::string stanza, header;  // added after the section's comment line
        int refusal;                 // the message of a refusal, 0 when saved
    } cases[] = {
        {"sections of 4206 characters together", lines('y', 15, 90), lines('z', 19, 90), 0},
        {"a line of 999 characters", "", lines('z', 1, 999), 0},
        {"a line of 1000 characters", "", lines('z', 1, 1000), 1766},
        {"a header past 1999 characters", "", lines('z', 20, 90), 1766},
        {"a file larger than any format file", lines('y', 15, 90) + "#" + std::string(30000, '#') + "\n", "", 1767},
    };
    writeHome(TABLE, "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeHome(FORMAT, builtIn);
        writeHome("stanza", c.stanza);
        writeHome("header", c.header);
        writeHome("editor", "#!/bin/sh\nsed -i -e \"/^# StanzaViewFormat/r $HOME/stanza\" "
                            "-e \"/^# TableViewHeader/r $HOME/header\" \"$1\"\ncp \"$1\" \"$HOME/edited\"\n");
        chmod(editor.c_str(), 0755);
        // A refusal waits for Enter, then asks whether to edit again: no.
        ToolRun r = tool({"-object", "Defect"}, c.refusal ? "3\n\nn\n5\n" : "3\n5\n", {"EDITOR=" + editor});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::string out = homeFile(FORMAT);
        if (c.refusal == 0) {
            EXPECT_EQ(r.err, "");
            std::string stanza = c.stanza.substr(0, c.stanza.find('#'));
            EXPECT_NE(out.find("# StanzaViewFormat\n" + stanza + "\n"), std::string::npos);
            EXPECT_NE(out.find("# TableViewHeader\n" + c.header + "\n"), std::string::npos);
            EXPECT_EQ(out, homeFile("edited"));  // whole, as edited
        } else {
            std::string message = c.refusal == 1767
                                      ? msgGet(1767, static_cast<unsigned long>(5 * (1999 + 2 * (999 + 2))), path.c_str())
                                      : msgGet(1766, 999, 1999, path.c_str());
            EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
            EXPECT_EQ(out, builtIn);
        }
        // The server takes what was saved: a copy of it as a source passes
        // the server's check.
        r = tool({"-object", "Defect", "-source", family.name, "-s"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

TEST_F(FieldWhole, RunsAtOnceTakeTurnsSoThatNoFieldIsLost) {
    writeHome(TABLE, "");
    // Two creates started together, five rounds: both fields in the table
    // and the database every time.
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
        ToolRun ra, rb;
        std::thread ta([&] { ra = tool({"-object", "Defect"}, "1\n" + a + "\n\n\n\nn\n\ny\n5\n"); });
        std::thread tb([&] { rb = tool({"-object", "Feature"}, "1\n" + b + "\n\n\n\nn\n\ny\n5\n"); });
        std::thread tc([&] { ToolRun rc = tool({"-object", "Defect"}, "1\n" + b + "x\n\n\n\nn\n\ny\n5\n"); EXPECT_EQ(rc.status, 0) << rc.err; });
        ta.join();
        tb.join();
        tc.join();
        EXPECT_EQ(ra.status, 0) << ra.out << ra.err;
        EXPECT_EQ(rb.status, 0) << rb.out << rb.err;
        std::string table = homeFile(TABLE);
        EXPECT_NE(table.find("|" + a + "|"), std::string::npos) << table;
        EXPECT_NE(table.find("|" + b + "x|"), std::string::npos) << table;
        EXPECT_NE(homeFile("configField/FeatureConfigTbl").find("|" + b + "|"), std::string::npos);
        EXPECT_TRUE(holds(columns("DEFECTVIEW"), a) && holds(columns("DEFECTVIEW"), b + "x"));
        EXPECT_TRUE(holds(columns("FEATUREVIEW"), b));
        ToolRun check = tool({"-object", "Defect", "-s"});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        if (HasFailure()) return;
    }
}

TEST_F(FieldWhole, ARunWaitsForTheLockThatAnotherHoldsAndSaysSo) {
    writeHome(TABLE, "");
    std::string lock = family.home + "/configField/" + LOCK;
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);  // the tool's run does not inherit it
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, family.uid, family.gid), 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    std::atomic<bool> done{false};
    ToolRun r;
    std::thread t([&] {
        r = tool({"-object", "Defect"}, "1\nteam\n\n\n\nn\n\ny\n5\n");
        done = true;
    });
    // The run is blocked on the lock once the kernel lists its request as
    // waiting ("->") on the lock file's inode.
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    EXPECT_TRUE(waitFor(60000, [&] {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
        return false;
    })) << "the run never waited for the lock";
    EXPECT_FALSE(done);
    EXPECT_EQ(homeFile(TABLE), "");
    close(fd);
    t.join();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find(msgGet(1764, lock.c_str())), std::string::npos) << r.err;
    EXPECT_EQ(homeFile(TABLE), "yes|team|team|team||no|no|\n");
    // A lock file that cannot be opened ends the run before anything
    // changes.
    ASSERT_EQ(unlink(lock.c_str()), 0);
    ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
    r = tool({"-object", "Defect"}, "1\nother\n\n\n\nn\n\ny\n5\n");
    EXPECT_EQ(r.status, 49) << r.out << r.err;
    EXPECT_NE(r.err.find(msgGet(1765, lock.c_str(), strerror(EISDIR))), std::string::npos) << r.err;
    EXPECT_EQ(homeFile(TABLE), "yes|team|team|team||no|no|\n");
    rmdir(lock.c_str());
}

TEST_F(FieldWhole, ACompleteSaveIsNotUndoneByATableThatCannotBeReadAgain) {
    // A first create on a family without a table, under a umask that leaves
    // the new table unreadable to the family: the save is complete, and
    // the run says so.
    ToolRun r = tool({"-object", "Defect", "-s"});  // makes the lock file
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(homeFile(TABLE), "<none>");
    mode_t mask = umask(0777);
    r = tool({"-object", "Defect"}, "1\nteam\n\n\n\nn\n\ny\n5\n");
    umask(mask);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(homeFile(TABLE), "yes|team|team|team||no|no|\n");
    EXPECT_TRUE(holds(columns("DEFECTVIEW"), "team"));
}

TEST_F(FieldWhole, ACreateOnAFullTableIsRefused) {
    // Fifty lines are the most a table holds: a fifty-first would make a
    // table that no run reads.
    std::string table;
    for (int i = 0; i < 50; i++) {
        std::string c = "c" + std::to_string(i);
        ASSERT_EQ(familySql(family, "ALTER TABLE DEFECTS ADD COLUMN " + c + " VARCHAR2(171);"), 0);
        table += "no|" + c + "|" + c + "|" + c + "||no|no|\n";
    }
    writeHome(TABLE, table);
    ToolRun r = tool({"-object", "Defect"}, "1\nc50\n\n\n\nn\n\ny\n5\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find(msgGet(1795, 50, 255)), std::string::npos) << r.err;
    EXPECT_EQ(homeFile(TABLE), table);
    r = tool({"-object", "Defect", "-s"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}
