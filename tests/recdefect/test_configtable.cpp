// test_configtable.cpp - reading the configurable-field table files: active
// and inactive lines, the flags, a missing file, the multibyte reading, and
// malformed files rejected whole with their logged message, and files that
// are no regular files or too large refused unread.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "rectest.h"
#include "testerror.h"

using ConfigTableTest = ConfigTest;

static const char *DEFECT_TABLE = "configField/DefectConfigTbl";

// Adds configurable-field columns to a table, as the field tool does.
static void addColumns(const char *table, const std::vector<std::string> &columns) {
    for (const std::string &c : columns)
        sql(std::string("ALTER TABLE ") + table + " ADD COLUMN " + c + " " + dbConfigColumnType);
}

TEST_F(ConfigTableTest, ActiveLinesBecomeFieldsInFileOrder) {
    addColumns("DEFECTS", {"PHASE", "NOTE1", "SITE"});
    writeHomeFile(DEFECT_TABLE,
                  "no|OLDCOL|old|Old:|Old|yes|yes|\n"
                  "yes|PHASE|phase|Phase:|Phase|yes|yes|phase\n"
                  "whatever|NOTE1|note|Note:|Note|no|yes|\n"
                  "yes|SITE|site|Site:|Site|yes|no\n"  // no type text at all
                  "\n");
    EXPECT_EQ(readConfigFields(&defTbl, DEFECT_TABLE), 0);
    ASSERT_EQ(defTbl.count, 3);
    EXPECT_STREQ(defTbl.columnList, "PHASE, NOTE1, SITE");
    const ConfigFieldEntry &phase = defTbl.fields[0];
    EXPECT_STREQ(phase.column, "PHASE");
    EXPECT_STREQ(phase.attribute, "phase");
    EXPECT_STREQ(phase.label, "Phase:");
    EXPECT_STREQ(phase.title, "Phase");
    EXPECT_STREQ(phase.type, "phase");
    EXPECT_EQ(phase.create, 1);
    EXPECT_EQ(phase.required, 1);
    EXPECT_EQ(defTbl.fields[1].create, 0);  // Create "no", Required "yes": neither
    EXPECT_EQ(defTbl.fields[1].required, 0);
    EXPECT_STREQ(defTbl.fields[2].type, "");
    EXPECT_EQ(defTbl.fields[2].create, 1);
    EXPECT_EQ(defTbl.fields[2].required, 0);
    EXPECT_EQ(defTbl.requiredMask, 1);
    EXPECT_TRUE(loggedErrors().empty());

    // A missing file leaves the set empty, without a message.
    EXPECT_EQ(readConfigFields(&defTbl, "configField/NoSuchConfigTbl"), 0);
    EXPECT_EQ(defTbl.count, 0);
    EXPECT_STREQ(defTbl.columnList, "");
    // So does one that cannot be read.
    ASSERT_EQ(mkdir((family.home + "/configField/FileConfigTbl").c_str(), 0700), 0);
    EXPECT_EQ(readConfigFields(&fileTbl, "configField/FileConfigTbl"), 0);
    EXPECT_EQ(fileTbl.count, 0);
    EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(ConfigTableTest, MalformedTablesAreRejectedWholeWithAMessage) {
    std::string many;
    for (int i = 0; i < 21; i++) many += "yes|C" + std::to_string(i) + "|a" + std::to_string(i) + "|L|T|yes|no|\n";
    std::string wide;  // 20 columns of 31 characters: a select list longer than 515
    std::vector<std::string> columns = {"GOOD"};
    for (int i = 0; i < 20; i++) {
        std::string column = "C" + std::string(28, 'x') + std::to_string(10 + i);
        wide += "yes|" + column + "|a" + std::to_string(i) + "|L|T|yes|no|\n";
        columns.push_back(column);  // real columns: only the list's length refuses them
    }
    const struct {
        const char *what;
        std::string text;
        int message;
    } cases[] = {
        {"six texts", "yes|C1|a1|L|T|yes\n", 988},
        {"column with a blank", "yes|C1 X|a1|L|T|yes|no|\n", 988},
        {"column that is an expression", "yes|C1=C1||'x'|a1|L|T|yes|no|\n", 988},
        {"column beginning with a digit", "yes|1C|a1|L|T|yes|no|\n", 988},
        {"column that is a keyword", "yes|select|a1|L|T|yes|no|\n", 988},
        {"column of the table itself", "yes|name|a1|L|T|yes|no|\n", 988},
        {"empty column", "yes||a1|L|T|yes|no|\n", 988},
        {"column twice", "yes|C1|a1|L|T|yes|no|\nyes|c1|a2|L|T|yes|no|\n", 988},
        {"attribute twice", "yes|C1|a1|L|T|yes|no|\nyes|C2|a1|L|T|yes|no|\n", 988},
        {"empty attribute", "yes|C1||L|T|yes|no|\n", 988},
        {"label of 32 characters", "yes|C1|a1|" + std::string(32, 'l') + "|T|yes|no|\n", 988},
        {"type of 32 characters", "yes|C1|a1|L|T|yes|no|" + std::string(32, 't') + "\n", 988},
        {"line of 200 characters", "yes|C1|a1|L|T|yes|no|x|" + std::string(177, 'z') + "\n", 988},
        {"NUL byte", std::string("yes|C1|a1|L\0|T|yes|no|\n", 23), 988},
        {"21 active lines", many, 987},
        {"select list too long", wide, 988},
        {"bad line after a good one", "yes|C1|a1|L|T|yes|no|\nyes|C2|a2\n", 988},
    };
    for (int i = 1; i < 21; i++) columns.push_back("C" + std::to_string(i));
    addColumns("DEFECTS", columns);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = writeHomeFile(DEFECT_TABLE, "yes|GOOD|good|G|G|yes|no|\n");
        ASSERT_EQ(readConfigFields(&defTbl, DEFECT_TABLE), 0);
        ASSERT_EQ(defTbl.count, 1);
        writeHomeFile(DEFECT_TABLE, c.text);
        clearErrors();
        EXPECT_EQ(readConfigFields(&defTbl, DEFECT_TABLE), c.message);
        EXPECT_EQ(defTbl.count, 0);
        EXPECT_STREQ(defTbl.columnList, "");
        ASSERT_EQ(loggedErrors().size(), 1u);
        EXPECT_EQ(lastError(), rejectText(c.message, "readConfigFields", path));
    }
    // Twenty lines are the most, and inactive lines do not count.
    std::string twenty = "no|X|x|L|T|yes|no|\n" + many.substr(many.find('\n') + 1);
    writeHomeFile(DEFECT_TABLE, twenty);
    EXPECT_EQ(readConfigFields(&defTbl, DEFECT_TABLE), 0);
    EXPECT_EQ(defTbl.count, 20);
    // Fifteen of the long columns fit the select list (493 characters).
    size_t fifteen = 0;
    for (int i = 0; i < 15; i++) fifteen = wide.find('\n', fifteen) + 1;
    writeHomeFile(DEFECT_TABLE, wide.substr(0, fifteen));
    EXPECT_EQ(readConfigFields(&defTbl, DEFECT_TABLE), 0);
    EXPECT_EQ(defTbl.count, 15);
    EXPECT_EQ(strlen(defTbl.columnList), 493u);
}

TEST_F(ConfigTableTest, MultibyteLocalesSplitByCharacters) {
    addColumns("DEFECTS", {"SIZE_CLASS"});
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    ASSERT_GT(MB_CUR_MAX, 1u);
    // Texts of up to 31 bytes whatever their characters; a line of more than
    // 199 bytes (here through texts after the eighth) is read up to 599.
    std::string label = "Gr\xc3\xb6\xc3\x9f" "e:";
    writeHomeFile(DEFECT_TABLE, "yes|SIZE_CLASS|size|" + label + "|\xc3\x9c" "bersicht|yes|no|phase|" +
                                    std::string(300, 'r') + "\n");
    EXPECT_EQ(readConfigFields(&defTbl, DEFECT_TABLE), 0);
    ASSERT_EQ(defTbl.count, 1);
    EXPECT_EQ(std::string(defTbl.fields[0].label), label);
    EXPECT_STREQ(defTbl.fields[0].title, "\xc3\x9c" "bersicht");
    EXPECT_STREQ(defTbl.fields[0].type, "phase");

    // A text that is no valid multibyte string rejects the file; the process
    // goes on.  Every line below names a real column, so that only the check
    // in question can refuse it.
    std::string path = writeHomeFile(DEFECT_TABLE, "yes|SIZE_CLASS|size|bad\xff|T|yes|no|\n");
    clearErrors();
    EXPECT_EQ(readConfigFields(&defTbl, DEFECT_TABLE), 988);
    EXPECT_EQ(defTbl.count, 0);
    EXPECT_EQ(lastError(), rejectText(988, "readConfigFields", path));
    // 599 bytes are the longest line (its line end not counted).
    const std::string head = "yes|SIZE_CLASS|size|L|T|yes|no|phase|";
    const struct {
        bool multibyte;
        size_t bytes;
        int result;
    } lengths[] = {{true, 599, 0}, {true, 600, 988}, {false, 199, 0}, {false, 200, 988}, {false, 337, 988}};
    for (const auto &c : lengths) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.multibyte ? " bytes, multibyte" : " bytes, single-byte"));
        if (!c.multibyte) setlocale(LC_ALL, "C");
        writeHomeFile(DEFECT_TABLE, head + std::string(c.bytes - head.size(), 'r') + "\n");
        EXPECT_EQ(readConfigFields(&defTbl, DEFECT_TABLE), c.result);
        EXPECT_EQ(defTbl.count, c.result == 0 ? 1 : 0);
    }
    setlocale(LC_ALL, "C");
}

TEST_F(ConfigTableTest, StartUpReadsEveryObjectAndItsFormats) {
    addColumns("DEFECTS", {"DC", "FC"});
    addColumns("FILES", {"LC"});
    writeHomeFile("configField/DefectConfigTbl", "yes|DC|dc|D:|D|yes|no|\n");
    writeHomeFile("configField/FeatureConfigTbl", "yes|FC|fc|F:|F|yes|no|\n");
    writeHomeFile("configField/FileConfigTbl", "yes|LC|lc|L:|L|yes|no|\n");
    std::string bad = writeHomeFile("configField/UserConfigTbl", "yes|login|lc|L:|L|yes|no|\n");
    clearErrors();
    EXPECT_EQ(loadConfigFields(), 988);  // the users' table names a column of USERS
    EXPECT_EQ(lastError(), rejectText(988, "readConfigFields", bad));
    EXPECT_STREQ(defTbl.fields[0].column, "DC");
    EXPECT_STREQ(featTbl.fields[0].column, "FC");
    EXPECT_STREQ(fileTbl.fields[0].column, "LC");
    EXPECT_EQ(userTbl.count, 0);
    EXPECT_STREQ(confFormatTbl[2].columns, (std::string("id,") + configObjects[0].rawColumns + ",DC").c_str());
    EXPECT_STREQ(confFormatTbl[6].columns, (std::string("id,") + configObjects[1].rawColumns + ",FC").c_str());
    EXPECT_STREQ(confFormatTbl[10].columns, (std::string("id,") + configObjects[2].rawColumns + ",LC").c_str());
    EXPECT_STREQ(confFormatTbl[14].columns, (std::string("id,") + configObjects[3].rawColumns).c_str());
}

TEST_F(ConfigTableTest, EveryColumnMustBeARealColumnOfTheObjectsTable) {
    addColumns("DEFECTS", {"PHASE", "SITE"});
    addColumns("USERS", {"TEAM"});
    const struct {
        const char *what;
        const char *file;
        std::string text;
    } cases[] = {
        {"the row id", DEFECT_TABLE, "yes|rowid|rid|R:|R|yes|no|\n"},
        {"the row id in capitals", DEFECT_TABLE, "yes|ROWID|rid|R:|R|yes|no|\n"},
        {"oid", DEFECT_TABLE, "yes|oid|oid|O:|O|yes|no|\n"},
        {"_rowid_", DEFECT_TABLE, "yes|_rowid_|rid|R:|R|yes|no|\n"},
        {"a column the table lacks", DEFECT_TABLE, "yes|PHASE|phase|P:|P|yes|no|\nyes|NOSUCH|ns|N:|N|yes|no|\n"},
        {"a column of another table", DEFECT_TABLE, "yes|TEAM|team|T:|T|yes|no|\n"},
        {"a defect column for files", "configField/FileConfigTbl", "yes|SITE|site|S:|S|yes|no|\n"},
        {"a defect column for users", "configField/UserConfigTbl", "yes|PHASE|phase|P:|P|yes|no|\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = writeHomeFile(c.file, c.text);
        ConfigFieldSet *set = strstr(c.file, "File") ? &fileTbl : strstr(c.file, "User") ? &userTbl : &defTbl;
        clearErrors();
        EXPECT_EQ(readConfigFields(set, c.file), 988);
        EXPECT_EQ(set->count, 0);
        ASSERT_EQ(loggedErrors().size(), 1u);
        EXPECT_EQ(lastError(), rejectText(988, "readConfigFields", path));
    }
    // The features' fields are columns of DEFECTS, in any case.
    writeHomeFile("configField/FeatureConfigTbl", "yes|phase|phase|P:|P|yes|no|\nyes|Site|site|S:|S|yes|no|\n");
    EXPECT_EQ(readConfigFields(&featTbl, "configField/FeatureConfigTbl"), 0);
    EXPECT_EQ(featTbl.count, 2);
    writeHomeFile("configField/UserConfigTbl", "yes|TEAM|team|T:|T|yes|no|\n");
    EXPECT_EQ(readConfigFields(&userTbl, "configField/UserConfigTbl"), 0);
    EXPECT_EQ(userTbl.count, 1);
}

TEST_F(ConfigTableTest, StartUpWithoutASessionLogsInToCheckTheColumnsAndOutAgain) {
    addColumns("DEFECTS", {"PHASE"});
    ASSERT_EQ(dbCommit(), 0);
    ASSERT_EQ(dbExit(), 0);
    ASSERT_EQ(dbLoggedIn(), 0);
    writeHomeFile(DEFECT_TABLE, "yes|PHASE|phase|P:|P|yes|no|\n");
    std::string bad = writeHomeFile("configField/FileConfigTbl", "yes|PHASE|phase|P:|P|yes|no|\n");
    clearErrors();
    EXPECT_EQ(loadConfigFields(), 988);
    EXPECT_EQ(lastError(), rejectText(988, "readConfigFields", bad));
    EXPECT_EQ(defTbl.count, 1);
    EXPECT_EQ(fileTbl.count, 0);
    EXPECT_EQ(dbLoggedIn(), 0);  // no connection passes the daemon's fork
}

TEST_F(ConfigTableTest, LinesEndWithANewlineOrACarriageReturnAndANewline) {
    addColumns("DEFECTS", {"PHASE", "SITE"});
    writeHomeFile(DEFECT_TABLE, "yes|PHASE|phase|Phase:|Phase|yes|yes|phase\r\n"
                                "no|OLD|old|O:|O|yes|yes|\r\n"
                                "\r\n"
                                "yes|SITE|site|Site:|Site|yes|yes\r\n");
    for (int multibyte = 0; multibyte < 2; multibyte++) {
        SCOPED_TRACE(multibyte ? "multibyte" : "single-byte");
        ASSERT_EQ(multibyte ? mbReadConfigFields(&defTbl, DEFECT_TABLE) : readConfigFields(&defTbl, DEFECT_TABLE), 0);
        ASSERT_EQ(defTbl.count, 2);
        EXPECT_STREQ(defTbl.fields[0].type, "phase");
        EXPECT_EQ(defTbl.fields[0].required, 1);
        EXPECT_EQ(defTbl.fields[1].required, 1);
        EXPECT_STREQ(defTbl.fields[1].type, "");
        EXPECT_EQ(defTbl.requiredMask, 3);
        EXPECT_TRUE(loggedErrors().empty());
    }

    // A last line without its line end rejects the file.
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"one unterminated line", "yes|PHASE|phase|Phase:|Phase|yes|yes|phase"},
        {"last line unterminated", "yes|PHASE|phase|Phase:|Phase|yes|yes|phase\nyes|SITE|site|Site:|Site|yes|no|"},
        {"inactive last line unterminated", "yes|PHASE|phase|Phase:|Phase|yes|yes|phase\nno|X|x|X|X|no|no|"},
        {"a carriage return alone", "yes|PHASE|phase|Phase:|Phase|yes|yes|phase\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = writeHomeFile(DEFECT_TABLE, c.text);
        clearErrors();
        EXPECT_EQ(readConfigFields(&defTbl, DEFECT_TABLE), 988);
        EXPECT_EQ(defTbl.count, 0);
        ASSERT_EQ(loggedErrors().size(), 1u);
        EXPECT_EQ(lastError(), rejectText(988, "readConfigFields", path));
    }
}

// A table or a format file of the family that is no regular file, or is
// larger than any such file, is never read: neither a fifo that nobody
// writes nor a link to an endless device holds up or fills the reader.  It
// is rejected with its reason, as a malformed file is, and the others are
// read.  Each reading runs in a child with a time and a memory bound, so
// that a reader that waits or fills its memory fails the case.
TEST_F(ConfigTableTest, ATableOrFormatFileThatIsNoRegularFileOrHugeIsRejectedAtOnce) {
    const struct {
        const char *what;
        const char *rel;  // the file below the family home
        int kind;         // 0 a fifo, 1 a link to /dev/zero, 2 a file of 2 MB of blank lines
        int rejected;     // what the reading returns
    } cases[] = {
        {"a fifo as a table", "configField/DefectConfigTbl", 0, 988},
        {"an endless device as a table", "configField/DefectConfigTbl", 1, 988},
        {"a huge table", "configField/DefectConfigTbl", 2, 988},
        {"a fifo as a format file", "configField/DefectConfigFormat", 0, 990},
        {"an endless device as a format file", "configField/DefectConfigFormat", 1, 990},
        {"a huge format file", "configField/DefectConfigFormat", 2, 990},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = writeHomeFile(c.rel, "");
        ASSERT_EQ(unlink(path.c_str()), 0);
        if (c.kind == 0) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        } else if (c.kind == 1) {
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        } else {
            writeHomeFile(c.rel, std::string(2 << 20, '\n'));
        }
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t pid = fork();
        if (pid == 0) {
            alarm(10);
            struct rlimit room = {size_t{1} << 30, size_t{1} << 30};
            setrlimit(RLIMIT_AS, &room);
            clearErrors();
            int rc = strstr(c.rel, "Format") ? readConfigReport() : readConfigFields(&defTbl, c.rel);
            bool said = loggedErrors().size() == 1 && lastError().find("0011-248") != std::string::npos &&
                        lastError().find(path) != std::string::npos;
            int answer[2] = {rc, said ? 1 : 0};
            (void)!write(report[1], answer, sizeof answer);
            _exit(0);
        }
        close(report[1]);
        int answer[2] = {-1, -1};
        ssize_t got = read(report[0], answer, sizeof answer);
        close(report[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        unlink(path.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << "the reading held or filled its child: " << status;
        if (got != static_cast<ssize_t>(sizeof answer)) {
            ADD_FAILURE() << "no answer";
            continue;
        }
        EXPECT_EQ(answer[0], c.rejected);
        EXPECT_EQ(answer[1], 1) << "rejected once, with its reason";
    }
}
