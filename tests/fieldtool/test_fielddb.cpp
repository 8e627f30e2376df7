// test_fielddb.cpp - the field tool's database side: the columns it adds and
// the views it rebuilds, the check of a table against the database, a failed
// schema change that leaves everything as it was, and the fields as a
// restarted tavod takes them.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "fieldfixture.h"
#include "msg.h"
#include "sandbox.h"

namespace {

// A file's text, "<none>" when missing.
std::string fileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when the comma-separated list holds name.
bool holds(const std::string &list, const std::string &name) {
    return ("," + list + ",").find("," + name + ",") != std::string::npos;
}

}  // namespace

using FieldDb = FieldFixture;

TEST_F(FieldDb, ASilentCopyOfTheDefaultsAddsTheColumnAndRebuildsTheViews) {
    std::string install = std::string(BUILD_TAVO_HOME) + "/install/";
    ToolRun r = tool({"-object", "Defect", "-source", "default", "-s"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(homeFile("configField/DefectConfigTbl"), fileText(install + "DefectConfigTbl.default"));
    EXPECT_EQ(homeFile("configField/DefectConfigFormat"), fileText(install + "DefectConfigFormat.default"));
    EXPECT_TRUE(holds(columns("DEFECTS"), "platform"));
    EXPECT_TRUE(holds(columns("DEFECTVIEW"), "platform"));
    EXPECT_TRUE(holds(columns("DEFECTDOWNVIEW"), "platform"));
    EXPECT_FALSE(holds(columns("FEATUREVIEW"), "platform"));
    EXPECT_NE(homeFile("configField/.DefectConfigDBTemplate").find("CREATE VIEW DEFECTVIEW"), std::string::npos);
    // The views keep their rows: a defect row shows its value.
    ASSERT_EQ(familySql(family, "INSERT INTO DEFECTS (ID, TYPE, NAME, COMPID, PLATFORM) VALUES (77, 'defect', '77', 2, 'linux');"), 0);
    std::string out;
    familySql(family, "SELECT name, platform FROM DEFECTVIEW; SELECT count(*) FROM FEATUREVIEW;", &out);
    EXPECT_EQ(out, "77|linux\n0\n");
    // Features share the table: the column is there already and only their
    // views are rebuilt.
    r = tool({"-object", "Feature", "-source", "default", "-s"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(holds(columns("FEATUREVIEW"), "platform"));
    EXPECT_TRUE(holds(columns("FEATUREDOWNVIEW"), "platform"));
    // The family as its own source (the restore's run) copies nothing and
    // brings the database in line; a check without a source passes.
    r = tool({"-object", "Defect", "-source", family.name, "-s"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = tool({"-object", "Defect", "-s"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("*Check completed\n"), std::string::npos) << r.out;
}

TEST_F(FieldDb, AnInteractiveCopyAsksBeforeOverwritingAndBeforeTheUpdate) {
    writeHome("configField/DefectConfigTbl", "");
    ToolRun r = tool({"-object", "Defect", "-source", "default"}, "n\n");
    EXPECT_EQ(r.status, 5) << r.out << r.err;
    EXPECT_NE(r.out.find(msgGet(1624)), std::string::npos);
    EXPECT_EQ(homeFile("configField/DefectConfigTbl"), "");
    // Yes to the copy, no to the commit: nothing changes, neither the
    // files nor the database, and the family works as before.
    std::string defects = columns("DEFECTS"), view = columns("DEFECTVIEW");
    r = tool({"-object", "Defect", "-source", "default"}, "\nn\n");
    EXPECT_EQ(r.status, 19) << r.out << r.err;
    EXPECT_NE(r.out.find(msgGet(1623)), std::string::npos);
    EXPECT_EQ(homeFile("configField/DefectConfigTbl"), "");
    EXPECT_EQ(homeFile("configField/DefectConfigFormat"), "<none>");
    EXPECT_EQ(columns("DEFECTS"), defects);
    EXPECT_EQ(columns("DEFECTVIEW"), view);
    r = tool({"-object", "Defect", "-s"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Yes to both.
    r = tool({"-object", "Defect", "-source", "default"}, "y\ny\n5\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(holds(columns("DEFECTVIEW"), "platform"));
}

TEST_F(FieldDb, ATableColumnMissingFromTheDatabaseIsReported) {
    writeHome("configField/FileConfigTbl", "no|ghost|ghost|Ghost||no|no|\n");
    ToolRun r = tool({"-object", "File"});
    EXPECT_EQ(r.status, 18) << r.out << r.err;
    EXPECT_NE(r.out.find("Error: Column \"ghost\" is not in current database.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(msgGet(1587)), std::string::npos);
    r = tool({"-object", "File", "-s"});
    EXPECT_EQ(r.status, 99);
    EXPECT_NE(r.err.find("Errors were generated."), std::string::npos);
    // With the family itself as the source (its format file must be there
    // too) the column is added instead.
    writeHome("configField/FileConfigFormat", "# kept as it is\n");
    r = tool({"-object", "File", "-source", family.name, "-s"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(holds(columns("FILES"), "ghost"));
    EXPECT_TRUE(holds(columns("FILEVIEW"), "ghost"));
}

TEST_F(FieldDb, AFailedSchemaChangeLeavesTablesFilesAndViewsAsTheyWere) {
    std::string home = copyTavoHome();
    {
        std::ofstream(home + "/install/DefectConfigDBTemplate", std::ios::app)
            << "CREATE VIEW DEFECTVIEW AS SELECT 1 AS BROKEN;\n";
    }
    writeHome("configField/DefectConfigTbl", "");
    std::string defects = columns("DEFECTS"), view = columns("DEFECTVIEW");
    ToolRun r = tool({"-object", "Defect"}, "1\nteam\n\n\n\nn\n\ny\n5\n");
    EXPECT_EQ(r.status, 21) << r.out << r.err;
    EXPECT_NE(r.out.find(msgGet(1612)), std::string::npos) << r.out;
    size_t at = r.out.find("*  Please check ");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::string log = r.out.substr(at + 16, r.out.find(' ', at + 16) - at - 16);
    EXPECT_NE(fileText(log).find("AS SELECT 1 AS BROKEN"), std::string::npos) << log;
    unlink(log.c_str());
    EXPECT_EQ(homeFile("configField/DefectConfigTbl"), "");
    EXPECT_EQ(columns("DEFECTS"), defects);
    EXPECT_EQ(columns("DEFECTVIEW"), view);
    // A silent copy whose update fails puts the family's files back.
    r = tool({"-object", "Defect", "-source", "default", "-s"});
    EXPECT_EQ(r.status, 99) << r.out << r.err;
    EXPECT_EQ(homeFile("configField/DefectConfigTbl"), "");
    EXPECT_EQ(homeFile("configField/DefectConfigFormat"), "<none>");
    EXPECT_EQ(columns("DEFECTS"), defects);
    EXPECT_EQ(columns("DEFECTVIEW"), view);
}

TEST_F(FieldDb, ARestartedTavodServesTheNewFields) {
    // The tool changes the schema under a running daemon, which goes on
    // serving; it takes the new fields at its next start.
    TavodStart run;
    ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run), 0);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    ToolRun r = sh("User -create bob -address bob@example.com");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = tool({"-object", "User"}, "1\nteam\n\nTeam\nTeam\ny\nn\n\ny\n5\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(homeFile("configField/UserConfigTbl"), "yes|team|team|Team|Team|yes|no|\n");
    // The users' stanza gets the field through the format editing.
    writeHome("editor", "#!/bin/sh\nsed -i -e '/^# StanzaViewColumn/,/^:/ s/superUser$/superUser,team/' "
                        "-e 's/^superUser     %s$/superUser     %s\\nteam          %s/' \"$1\"\n");
    std::string editor = family.home + "/editor";
    chmod(editor.c_str(), 0755);
    r = tool({"-object", "User"}, "3\n5\n", {"EDITOR=" + editor});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(homeFile("configField/UserConfigFormat").find("superUser     %s\nteam          %s\n"), std::string::npos);
    r = tool({"-object", "Defect", "-source", "default", "-s"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = sh("User -view bob");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("login         bob\n"), std::string::npos) << r.out;
    ASSERT_EQ(tavodStop(family), 0);
    sandboxLogLines();
    ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run), 0);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    r = sh("User -raw -configInfo");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("team"), std::string::npos) << r.out;
    r = sh("User -create carol -address carol@example.com -team red");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string out;
    familySql(family, "SELECT team FROM USERS WHERE LOGIN = 'carol';", &out);
    EXPECT_EQ(out, "red\n");
    r = sh("User -view carol");
    EXPECT_NE(r.out.find("superUser     no\nteam          red\n"), std::string::npos) << r.out;
    // The defects' field from the default table: described, taken by an
    // open and stored in its column.
    r = sh("Defect -raw -configInfo");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("platform"), std::string::npos) << r.out;
    r = sh("Defect -open -component root -abstract 'a field test' -remarks 'found on linux' -platform linux");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    familySql(family, "SELECT platform FROM DEFECTS WHERE ABSTRACT = 'a field test';", &out);
    EXPECT_EQ(out, "linux\n");
    // The daemon took both tables: none was rejected.
    for (const std::string &line : sandboxLogLines()) EXPECT_EQ(line.find("ConfigTbl"), std::string::npos) << line;
}
