// test_populate.cpp - archives of the release fixture written by the real
// program: the file set with its modes, the information file line by line,
// the archived logins, and the populate file, which is loaded into a fresh
// database made by mkdb and compared row by row with the family's rows; the
// estimate of the same family.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "archivetest.h"
#include "namelimits.h"
#include "needs.h"

namespace {

// Each test here starts from a family filled by the release fixture and an empty destination
// outside the family home. The usual course is to run the program through runArchive, look at the
// files in dest, then load them with loadIntoFreshDatabase and question the result with query.
class Populate : public ArchiveFamilyTest {
  protected:
    void ready() override {
        releaseFixtureMake(f);
        dest = familyDir(f, f.scratch + "/dest");
    }

    // Runs sqlite3 on db with statements (as root); returns its output.
    static std::string query(const std::string &db, const std::string &statements) {
        // The quoted 'EOF' stops the shell from expanding dollar signs and backquotes in the
        // statements. -bail ends at the first failing statement with a non-zero status, and 2>&1
        // brings the error text into the returned output. The statements must not hold a line that
        // is just EOF.
        std::string cmd = "/usr/bin/sqlite3 -bail '" + db + "' 2>&1 <<'EOF'\n" + statements + "\nEOF\n";
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // The status carries the failures of sqlite3, whose messages are in out by now; a failed
        // query marks the test as failed but still returns to the caller.
        EXPECT_EQ(pclose(p), 0) << out;
        return out;
    }
    // Makes a fresh family database with mkdb in the scratch directory and
    // loads the populate file into it as the restore does (its own SEQUENCE
    // rows give way to the archived ones).  Returns its path.
    std::string loadIntoFreshDatabase(const std::string &schemaChanges = "") {
        // The database is made at a fixed path in the scratch directory, so a test can call this
        // once.
        std::string home = f.scratch + "/fresh";
        mkdir(home.c_str(), 0700);
        std::string cmd = f.install + "/mkdb -host fresh.example -home '" + home + "' freshfam 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0);
        std::string db = home + "/db/freshfam.db";
        // schemaChanges is joined directly to the DELETE, so it must end with a semicolon or be
        // empty. It goes first because the INSERT statements may name columns that it adds. The
        // newline before .read is needed: sqlite3 recognises a dot command only at the start of a
        // line.
        query(db, schemaChanges + "DELETE FROM SEQUENCE;\n.read '" + dest + "/TAVOarchive.dbData'");
        // The notes and versions data files, when the run wrote them.
        for (const char *name : {"/TAVOarchive.notesData", "/TAVOarchive.versionsData"}) {
            if (access((dest + name).c_str(), F_OK) == 0) query(db, ".read '" + dest + name + "'");
        }
        return db;
    }
    // The destination typed into the dialogue for file system archives; loadIntoFreshDatabase
    // reads the data files from it.
    std::string dest;
};

// The names in directory dir, sorted.
std::vector<std::string> names(const std::string &dir) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened gives an empty list rather than a failure. An empty result
    // alone therefore does not show that the directory exists; where that matters, the caller
    // checks with stat, as the failed write test does.
    while (struct dirent *e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] != '.') out.push_back(e->d_name);
    }
    if (d) closedir(d);
    // readdir gives the names in no particular order; sorting lets callers compare with a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

// The inserted note for 101 holds a newline, a quote, a semicolon at a line end, and then 2 *
// 15980 = 31960 letters x, since hex writes two digits a byte. Note 102 and version 99 must stay
// out. The test then checks, in this order, the files, the information file, the logins, the form
// of the populate file, and at last the rows after a reload.
TEST_F(Populate, AReleaseArchiveLoadsBackRowForRow) {
    // A long note of many lines on an archived feature, and notes and a
    // version that belong to nothing archived.
    sql(f, "INSERT INTO NOTES (DEFECTID, USERID, ACTION, REMARKS, ADDDATE) VALUES (101, 1, 'modify', "
           "'line one\nit''s line two;\n' || replace(hex(zeroblob(15980)), '0', 'x'), '95/07/01 10:00:00'), "
           "(102, 1, 'open', 'not archived', '95/07/01 10:00:00');"
           "INSERT INTO VERSIONS (ID, PREVIOUSID, SOURCEID, USERID, RAWLINES, CODELINES, COMMENTLINES, REMARKS, "
           "CHANGEDATE, SID, VERSIZE) VALUES (99, 0, 79, 1, 1, 1, 0, 'other', '96/01/02 10:00:00', '1.1', 1);");
    // The answers are: archive, by release, r1, no removal, file system, destination. The other
    // file system runs of this file follow the same pattern, with a level name before r1 when they
    // archive by level.
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - msgText(1345).size()), msgText(1345));

    // The file set: every file 0600, every directory 0700, owned by the
    // family; the level maps and configuration files copied whole.
    std::vector<std::string> loadFiles = {"config.ld", "authority.ld", "interest.ld", "cfgcomproc.ld", "cfgrelproc.ld"};
    // The .ld files are expected only if the family home has them, so the list is completed from
    // what the fixture made and sorted like the result of names.
    std::vector<std::string> expectedNames = {"TAVOarchive.dbData", "TAVOarchive.info", "TAVOarchive.notesData",
                                              "TAVOarchive.users", "TAVOarchive.versionsData", "configField", "maps", "vc"};
    for (const std::string &n : loadFiles) {
        if (access((f.home + "/" + n).c_str(), F_OK) == 0) expectedNames.push_back(n);
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names(dest), expectedNames);
    std::vector<std::string> copies = {"maps/r1/l1", "maps/r1/l2", "maps/r1/l3", "vc/0/0/0/0/s.70"};
    for (const std::string &n : names(dest + "/configField")) copies.push_back("configField/" + n);
    // This picks the .ld files out of the expected names: they contain a dot and lack the
    // TAVOarchive prefix. The directories maps, vc and configField have no dot and are left out,
    // since copies holds files only.
    for (const std::string &n : expectedNames) {
        if (n.find('.') != std::string::npos && n.rfind("TAVOarchive.", 0) != 0) copies.push_back(n);
    }
    for (const std::string &n : copies) EXPECT_EQ(fileText(dest + "/" + n), fileText(f.home + "/" + n)) << n;
    EXPECT_EQ(names(dest + "/maps"), (std::vector<std::string>{"r1"}));
    EXPECT_EQ(names(dest + "/maps/r1"), (std::vector<std::string>{"l1", "l2", "l3"}));
    // Nested directories are named here by hand because names looks at one level only. The entries
    // of dest added next repeat maps, configField and vc, which merely checks them twice.
    std::vector<std::string> all = {"maps", "maps/r1", "configField", "vc", "vc/0", "vc/0/0", "vc/0/0/0", "vc/0/0/0/0"};
    for (const std::string &n : names(dest)) all.push_back(n);
    for (const std::string &n : copies) all.push_back(n);
    for (const std::string &n : all) {
        struct stat st;
        ASSERT_EQ(stat((dest + "/" + n).c_str(), &st), 0);
        // The mask 07777 takes in the set-id and sticky bits as well, so a copy that carried one
        // over from its source would fail.
        EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << n;
        EXPECT_EQ(st.st_uid, f.uid) << n;
    }
    // The semaphore under 'm' must be gone when the program has ended. The failed write and the
    // estimate tests make the same check, so a successful, a failed and an estimating run are all
    // covered.
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);

    // The information file, line by line.
    std::istringstream info(fileText(dest + "/TAVOarchive.info"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(info, l);) lines.push_back(l);
    // The fixed indexes that follow reach up to 10, and reading past the end of the vector would
    // be undefined, hence an ASSERT that leaves the test.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Archive log from TAVO family : " + f.name);
    EXPECT_EQ(lines[1], std::string(40, '-') + " ");
    EXPECT_EQ(lines[2], "");
    // The year is matched as three digits beginning with 1, the form that years counted from 1900
    // take after 1999: 2024 is 124. The rest of the pattern checks the shape of the date, not that
    // it is a possible one.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("Date of archive            : 1[0-9]{2}/[01][0-9]/[0-3][0-9] "
                                                      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << lines[3];
    EXPECT_EQ(lines[4], "TAVO server software level : 2.1");
    EXPECT_EQ(lines[5], "Database                   : sqlite");
    EXPECT_EQ(lines[6], "Version Control System     : sccs");
    EXPECT_EQ(lines[7], "Data Deleted After Archive?: No");
    EXPECT_EQ(lines[8], "Archived to file system    : " + dest);
    EXPECT_EQ(lines[9], "Type of archive            : release");
    EXPECT_EQ(lines[10], "  release(s) archived      : r1 ");
    // The level maps and configuration files archived, by their paths in
    // the family home.
    size_t at = 11;
    // Headings and paths are gathered in the order the information file must have them, including
    // the blank at the end of each dashed line. Files that the fixture did not make are skipped
    // below, as the program is expected to list only what it archived.
    std::vector<std::string> sections = {"", "Level Maps Archived", "------------------- ", f.home + "/maps/r1/l1",
                                         f.home + "/maps/r1/l2", f.home + "/maps/r1/l3", "",
                                         "Family Configuration Files Archived", "----------------------------------- "};
    for (const std::string &n : loadFiles) {
        if (access((f.home + "/" + n).c_str(), F_OK) == 0) sections.push_back(f.home + "/" + n);
    }
    for (const char *n : {"DefectConfigTbl", "FeatureConfigTbl", "UserConfigTbl", "FileConfigTbl", "DefectConfigFormat",
                          "FeatureConfigFormat", "UserConfigFormat", "FileConfigFormat"}) {
        if (access((f.home + "/configField/" + n).c_str(), F_OK) == 0)
            sections.push_back(f.home + "/configField/" + n);
    }
    for (const std::string &l : {std::string(), std::string("Version Control Files Archived"),
                                 std::string("------------------------------ "), f.home + "/vc/0/0/0/0/s.70"})
        sections.push_back(l);
    // The range built on the next line needs that many lines after at; without this the iterators
    // could pass the end.
    ASSERT_GE(lines.size(), at + sections.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + at, lines.begin() + at + sections.size()), sections);
    at += sections.size();
    // Everything left after the sections goes into counts, so an additional line at the end of the
    // information file also fails the comparison with expected.
    std::vector<std::string> counts(lines.begin() + at, lines.end());
    std::vector<std::string> expected = {"", "TAVO Objects Archived", "--------------------- "};
    std::string authority = sql(f, "SELECT COUNT(*) FROM AUTHORITY;"),
                interest = sql(f, "SELECT COUNT(*) FROM INTEREST;");
    std::string config = sql(f, "SELECT COUNT(*) FROM CONFIG;"), relproc = sql(f, "SELECT COUNT(*) FROM CFGRELPROC;");
    std::string comproc = sql(f, "SELECT COUNT(*) FROM CFGCOMPROC;");
    // sql returns its result with a newline at the end, which would break the expected count
    // lines, so the last character is taken off. These five tables are archived whole, which is
    // why their counts come from the family database and not from constants.
    for (std::string *s : {&authority, &interest, &config, &relproc, &comproc}) s->pop_back();
    for (auto [label, n] : std::vector<std::pair<std::string, std::string>>{
             {"Releases", "1"},       {"Approvers", "1"},  {"Environments", "1"},
             {"Levels", "3"},         {"Inclusions", "3"}, {"Tracks", "3"},
             {"Approvals", "1"},      {"Fix", "1"},        {"Tests", "1"},
             {"Linkages", "1"},       {"Files", "1"},      {"Changes", "3"},
             {"Path", "2"},           {"Versions", "3"},   {"Defects(Features)", "3"},
             {"History", "1"},        {"Notes", "2"},      {"Verify", "1"},
             {"Sizes", "1"},          {"Components", "1"}, {"CompMembers", "1"},
             {"Users", "2"},          {"Hosts", "2"},      {"Authority", authority},
             {"Interest", interest},  {"Config", config},  {"Cfgrelproc", relproc},
             {"Cfgcomproc", comproc}, {"Sequence", "3"}}) {
        // Labels are padded to 17 columns: "Fix" gets 14 blanks before the "= ".
        // "Defects(Features)" has exactly 17 characters and gets none. The loop variable is a
        // copy, so resizing it is allowed.
        label.resize(17, ' ');
        expected.push_back(label + "= " + n);
    }
    EXPECT_EQ(counts, expected);

    // The archived logins, in the order written.
    EXPECT_EQ(fileText(dest + "/TAVOarchive.users"), "dev1\n" + f.name + "\n");

    // The populate file holds INSERT statements and empty lines only.
    std::string pop = fileText(dest + "/TAVOarchive.dbData");
    std::istringstream popLines(pop);
    // A text value may contain newlines, so one statement can cover several lines. Only a line met
    // outside a statement has to begin with INSERT INTO; the statement lasts until a line that
    // ends in a semicolon. Empty lines leave the state as it is.
    bool inStatement = false;
    for (std::string l; std::getline(popLines, l);) {
        if (!inStatement && !l.empty()) {
            EXPECT_EQ(l.rfind("INSERT INTO ", 0), 0u) << l;
        }
        if (!l.empty()) inStatement = l.back() != ';';
    }
    // Notes and versions travel apart, in data files of INSERT statements
    // of their own tables only.
    EXPECT_EQ(pop.find("INSERT INTO NOTES"), std::string::npos);
    EXPECT_EQ(pop.find("INSERT INTO VERSIONS"), std::string::npos);
    // Both data files get the same treatment: each occurrence of INSERT INTO must name the file's
    // own table, the number of statements must match, and the file must begin with one.
    for (auto [name, table] : {std::pair{"/TAVOarchive.notesData", "NOTES"}, {"/TAVOarchive.versionsData", "VERSIONS"}}) {
        std::string text = fileText(dest + name);
        size_t statements = 0;
        for (size_t at = 0; (at = text.find("INSERT INTO ", at)) != std::string::npos; at++) {
            // "INSERT INTO " is 12 characters long, so the table name starts at at + 12. The
            // length strlen(table) + 2 includes the blank and the parenthesis: for NOTES the seven
            // characters "NOTES (" are compared, and a longer table name with the same beginning
            // does not pass.
            EXPECT_EQ(text.compare(at + 12, strlen(table) + 2, std::string(table) + " ("), 0) << name;
            statements++;
        }
        // Two notes: the fixture's own and the long one added for 101. Three versions: 90, 91 and
        // 92, without the added 99.
        EXPECT_EQ(statements, std::string(table) == "NOTES" ? 2u : 3u) << text.substr(0, 2000);
        EXPECT_EQ(text.rfind("INSERT INTO ", 0), 0u) << name;
    }

    // Loaded into a fresh database, the archived rows come back as they were,
    // texts with their quotes, semicolons and ampersands included, but for
    // what the archive changes on purpose: user 1 under the id
    // general.lastSerial + 1, hosts' addresses 0.
    std::string db = loadIntoFreshDatabase();
    std::string source = f.home + "/db/" + f.name + ".db";
    // target is run on the fresh database and source on the family's. Where the source names its
    // columns, it spells out what the fresh table's SELECT * must give; NULLIF shows that an empty
    // ABSTRACT comes back as NULL. Conditions such as ID > 1 on USERS keep to the archived rows.
    // With the fixture's last serial of 200, user 1 is expected as 201 in USERS and HOSTS, and the
    // general sequence stands at 201.
    struct Compare {
        std::string target, source;
    } compares[] = {
        {"SELECT * FROM RELEASES",
         "SELECT ID, NAME, COMPID, BINDING, DESCRIPTION, USERID, ADDDATE, DROPDATE, "
         "LASTUPDATE, RELSIZE, PROCESS, TRACK, APPROVE, FIX, LVL, TEST FROM RELEASES WHERE ID = 10"},
        {"SELECT * FROM ENVIRONMENTS", "SELECT * FROM ENVIRONMENTS"},
        {"SELECT * FROM APPROVERS", "SELECT * FROM APPROVERS"},
        {"SELECT * FROM LEVELS ORDER BY ID", "SELECT * FROM LEVELS ORDER BY ID"},
        {"SELECT * FROM INCLUSIONS ORDER BY 1, 2", "SELECT * FROM INCLUSIONS ORDER BY 1, 2"},
        {"SELECT * FROM TRACKS ORDER BY ID", "SELECT * FROM TRACKS ORDER BY ID"},
        {"SELECT * FROM CHANGES ORDER BY TRACKID", "SELECT * FROM CHANGES ORDER BY TRACKID"},
        {"SELECT * FROM APPROVALS", "SELECT * FROM APPROVALS"},
        {"SELECT * FROM FIX", "SELECT * FROM FIX"},
        {"SELECT * FROM TESTS", "SELECT * FROM TESTS"},
        {"SELECT * FROM LINKAGES", "SELECT * FROM LINKAGES"},
        {"SELECT * FROM DEFECTS ORDER BY ID",
         "SELECT ID, TYPE, PREFIX, NAME, COMPID, ENVNAME, STATE, SEVERITY, NULLIF(ABSTRACT, ''), "
         "REFERENCE, ANSWER, LEVELNAME, LASTUPDATE, ADDDATE, ASSIGNDATE, RESPONSEDATE, ENDDATE, ORIGINID, OWNERID, "
         "AGE, "
         "DUPLICATE, RELEASEID FROM DEFECTS ORDER BY ID"},
        {"SELECT * FROM HISTORY", "SELECT * FROM HISTORY"},
        {"SELECT * FROM VERIFY", "SELECT * FROM VERIFY"},
        {"SELECT * FROM SIZES", "SELECT DEFECTID, COMPID, USERID, ADDDATE, LASTUPDATE, STATE, SIZING, "
                                "RELEASEID FROM SIZES"},
        {"SELECT * FROM FILES", "SELECT * FROM FILES"},
        {"SELECT * FROM PATH ORDER BY ID", "SELECT * FROM PATH ORDER BY ID"},
        {"SELECT * FROM COMPONENTS WHERE ID != 2",
         "SELECT ID, NAME, USERID, DESCRIPTION, ADDDATE, DROPDATE, "
         "LASTUPDATE, PROCESS, FEATUREDSR, FEATUREVERIFY, DEFECTDSR, "
         "DEFECTVERIFY FROM COMPONENTS WHERE ID = 20"},
        {"SELECT * FROM COMPMEMBERS WHERE CHILDID = 20", "SELECT * FROM COMPMEMBERS WHERE CHILDID = 20"},
        {"SELECT * FROM USERS WHERE ID > 1 ORDER BY ID",
         "SELECT CASE ID WHEN 1 THEN 201 ELSE ID END, LOGIN, NAME, SUPERUSER, AREA, ADDRESS, "
         "ADDDATE, DROPDATE, LASTUPDATE FROM USERS WHERE ID IN (1, 5) ORDER BY 1"},
        {"SELECT * FROM HOSTS WHERE USERID > 1 ORDER BY USERID",
         "SELECT CASE USERID WHEN 1 THEN 201 ELSE USERID END, NAME, LOGIN, 0 FROM HOSTS ORDER BY 1"},
        {"SELECT * FROM SEQUENCE ORDER BY NAME", "SELECT 'defect', 103 UNION SELECT 'general', 201 UNION SELECT "
                                                 "'source', 70 ORDER BY 1"},
        {"SELECT * FROM AUTHORITY", "SELECT * FROM AUTHORITY"},
        {"SELECT * FROM INTEREST", "SELECT * FROM INTEREST"},
        {"SELECT * FROM CONFIG ORDER BY 1, 2",
         "SELECT TYPE, NAME, DFLT, VALUE1, VALUE2, DESCRIPTION FROM CONFIG ORDER BY 1, 2"},
        {"SELECT * FROM CFGRELPROC", "SELECT * FROM CFGRELPROC"},
        {"SELECT * FROM CFGCOMPROC", "SELECT * FROM CFGCOMPROC"},
        {"SELECT * FROM NOTES ORDER BY DEFECTID, ADDDATE", "SELECT * FROM NOTES WHERE DEFECTID IN (100, 101) "
                                                            "ORDER BY DEFECTID, ADDDATE"},
        {"SELECT * FROM VERSIONS ORDER BY ID", "SELECT * FROM VERSIONS WHERE ID IN (90, 91, 92) ORDER BY ID"},
    };
    for (const Compare &c : compares) {
        // Quote mode writes values as SQL literals, so NULL, an empty text, the text '1' and the
        // number 1 all look different. The default output would hide such a change.
        std::string got = query(db, ".mode quote\n" + c.target + ";");
        EXPECT_EQ(got, query(source, ".mode quote\n" + c.source + ";")) << c.target;
        // Two empty results would compare equal, so each pair must also yield at least one row.
        EXPECT_NE(got, "") << c.target;
    }
}

// Archiving up to l2 leaves out what the release archive above takes in addition, such as version
// 92. The FILES row must then name path 80 and version 91, in the plain as well as the NU columns,
// so that it refers only to rows that were archived too.
TEST_F(Populate, ALevelArchiveTakesTheLatestArchivedPathAndVersionOfAFile) {
    ArchiveRun run = runArchive(f, "2\n1\nl2\nr1\n1\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream info(fileText(dest + "/TAVOarchive.info"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(info, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[9], "Type of archive            : level");
    EXPECT_EQ(lines[10], "  up to and including level: l2");

    std::string db = loadIntoFreshDatabase();
    EXPECT_EQ(query(db, "SELECT ID FROM LEVELS ORDER BY ID; SELECT ID FROM TRACKS ORDER BY ID;"), "30\n31\n40\n41\n");
    EXPECT_EQ(query(db, "SELECT ID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, BASENAME FROM FILES;"),
              "60|80|80|91|91|f.c\n");
    EXPECT_EQ(query(db, "SELECT ID, NAME FROM PATH;"), "80|src/f.c\n");
    EXPECT_EQ(query(db, "SELECT ID FROM DEFECTS ORDER BY ID;"), "100\n101\n");
}

// The deciding comparison is between the track's version and the archived one of the same source.
// Track 45 changed source 70 at 90, and 90 is below the archived 91, so it is taken; 46 changed it
// at 92 and is not. Track 47 changed file 61 of source 71 at 93, and no version of that source is
// in the archive to compare with.
TEST_F(Populate, AHeldTrackIsTakenOnlyWhenTheArchiveHoldsALaterVersionOfItsSource) {
    // Tracks committed without a level after l3 was committed: 45 changed the
    // file at version 90 (older than the archived 91), 46 at version 92
    // (newer than every archived version), 47 touches no archived source.
    sql(f, "INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) VALUES "
           "(45, 10, 104, 1, 'complete', '96/03/20 10:00:00', '96/03/20 10:00:00'),"
           "(46, 10, 105, 1, 'complete', '96/03/21 10:00:00', '96/03/21 10:00:00'),"
           "(47, 10, 106, 1, 'complete', '96/03/22 10:00:00', '96/03/22 10:00:00');"
           "INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, NUADDDATE, "
           "LASTUPDATE, BASENAME, TYPE, RELEASEID, FMODE) VALUES (61, 20, 71, 81, 81, 93, 93, '96/01/02 10:00:00', "
           "'96/01/02 10:00:00', '96/01/02 10:00:00', 'h.c', 'text', 10, '644');"
           "INSERT INTO CHANGES VALUES (80, 45, 60, 90, 0, 'delta', 1), (81, 46, 60, 92, 0, 'delta', 1), "
           "(81, 47, 61, 93, 0, 'delta', 1);");
    // The added file 61 belongs to source 71, so the family gets a version control file for it,
    // laid out like that of source 70.
    sccsFileMake(f, "0/0/0/0/s.71", 1);
    ArchiveRun run = runArchive(f, "2\n1\nl2\nr1\n1\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    std::string db = loadIntoFreshDatabase();
    EXPECT_EQ(query(db, "SELECT ID FROM TRACKS ORDER BY ID;"), "40\n41\n45\n");
    // A track that is taken brings its CHANGES row with it: 45 refers to version 90, which is in
    // the archive already. No row of 46 or 47 may appear, as their versions are not archived.
    EXPECT_EQ(query(db, "SELECT TRACKID, VERSIONID FROM CHANGES ORDER BY TRACKID;"), "40|90\n41|91\n45|90\n");
}

// The danger is a shift of values: with FC1 inactive and FC2 active, a value written by position
// would end up under FC1. The stored 'old' and 'x' belong to inactive fields and must not be
// archived, so FC1 and UC1 come back empty.
TEST_F(Populate, ConfigurableValuesGoUnderTheirOwnColumns) {
    // Files and users carry an inactive field before an active one; defects
    // an active one that features lack.
    std::string columns =
        "ALTER TABLE FILES ADD COLUMN FC1 VARCHAR2(171); ALTER TABLE FILES ADD COLUMN FC2 VARCHAR2(171);"
        "ALTER TABLE USERS ADD COLUMN UC1 VARCHAR2(171); ALTER TABLE USERS ADD COLUMN UC2 VARCHAR2(171);"
        "ALTER TABLE DEFECTS ADD COLUMN DC1 VARCHAR2(171);";
    // The same column definitions are used twice, here on the family database and later on the
    // fresh one. The quote in 'it''s two' also checks that configurable values are quoted on the
    // way out.
    sql(f, columns +
               "UPDATE FILES SET FC1 = 'old', FC2 = 'it''s two'; UPDATE USERS SET UC1 = 'x', UC2 = 'u5' WHERE ID = 5;"
               "UPDATE DEFECTS SET DC1 = 'dee' WHERE ID IN (100, 101);");
    // Writes one configuration table into the family home. Each line begins with yes or no for
    // active or inactive, followed by the column name. The temporary stream is closed before the
    // chown, which gives the file to the family like the rest of its home.
    auto table = [&](const std::string &name, const std::string &text) {
        std::string path = f.home + "/configField/" + name;
        std::ofstream(path) << text;
        chown(path.c_str(), f.uid, f.gid);
    };
    table("FileConfigTbl", "no|FC1|fc1|F1:|F1|yes|no|\nyes|FC2|fc2|F2:|F2|yes|no|\n");
    table("UserConfigTbl", "no|UC1|uc1|U1:|U1|yes|no|\nyes|UC2|uc2|U2:|U2|yes|no|\n");
    table("DefectConfigTbl", "yes|DC1|dc1|D1:|D1|yes|no|\n");
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    std::string pop = fileText(dest + "/TAVOarchive.dbData");
    // The column list has to end with FMODE, FC2: the inactive FC1 is not named at all, rather
    // than being named with an empty value.
    EXPECT_NE(
        pop.find("INSERT INTO FILES (ID, COMPID, SOURCEID, PATHID, NUPATHID, VERSIONID, NUVERSIONID, ADDDATE, "
                 "NUADDDATE, DROPDATE, NUDROPDATE, LASTUPDATE, BASENAME, TYPE, RELEASEID, USERLOGIN, FMODE, FC2)"),
        std::string::npos)
        << pop;

    std::string db = loadIntoFreshDatabase(columns);
    EXPECT_EQ(query(db, "SELECT ID, FC1, FC2 FROM FILES;"), "60||it's two\n");
    EXPECT_EQ(query(db, "SELECT ID, UC1, UC2 FROM USERS WHERE ID = 5;"), "5||u5\n");
    // DC1 was set to 'dee' on 100 and on 101, but 101 is a feature and features have no such
    // field, so its value is dropped. 103 never had one.
    EXPECT_EQ(query(db, "SELECT ID, DC1 FROM DEFECTS ORDER BY ID;"), "100|dee\n101|\n103|\n");
}

// The extra argument with 40000 is what sets this run apart from the successful ones and makes
// writing the populate file fail. The files made before the failure have to go as well, not just
// the one that could not be finished.
TEST_F(Populate, AFailedWriteRemovesEveryFileTheRunMade) {
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n1\n" + dest + "\n", {{}, {}, 40000});
    EXPECT_EQ(run.status, 1) << run.out;
    // The expected end of the output, in order: the failure, with the populate file named in 1458,
    // then the closing messages. Only the tail is compared; what comes before it is the dialogue
    // and the progress of the run.
    std::string tail = msgText(1333) + msgText(1458, (dest + "/TAVOarchive.dbData").c_str()) + msgText(1538) +
                       msgText(1540) + msgText(1344);
    ASSERT_GE(run.out.size(), tail.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
    EXPECT_TRUE(names(dest).empty());
    struct stat st;
    EXPECT_EQ(stat(dest.c_str(), &st), 0);  // the destination itself stays
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
}

// The work directory is home/tmp, given by the answers 2 and its path after the device name, so
// the names on the device begin with tmp/. The final 1 answers the question after cpio and lets
// the run continue.
TEST_F(Populate, ADeviceArchiveWritesEveryFileRelativeToTheFamilyHome) {
    std::string work = familyDir(f, f.home + "/tmp");
    std::string device = deviceMake();
    ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n2\n" + device + "\n2\n" + work + "\n1\n");
    std::string onDevice = cpioNames(device), list = cpioMember(device, "TAVOarchive.CPIOlist");
    std::string info = cpioMember(device, "tmp/TAVOarchive.info"), dbData = cpioMember(device, "tmp/TAVOarchive.dbData");
    // The device is read before this point and removed before the first ASSERT, so a failing run
    // does not leave it behind. The checks below work on the texts read from it.
    unlink(device.c_str());
    ASSERT_EQ(run.status, 0) << run.out;
    // cpio reports on the terminal between the heading and the question.
    size_t heading = run.out.find(msgText(1342, device.c_str()));
    // The position of the heading is the start of the next search: the question must come after
    // the heading, with whatever cpio prints allowed in between.
    ASSERT_NE(heading, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(msgText(1487), heading), std::string::npos) << run.out;
    // The same files are expected in two forms: relative to the home with "./" for the list given
    // to cpio, and as full paths for the information file.
    std::string loadFiles, loadInfo;
    for (const char *n : {"config.ld", "authority.ld", "interest.ld", "cfgcomproc.ld", "cfgrelproc.ld"}) {
        if (access((f.home + "/" + n).c_str(), F_OK) != 0) continue;
        loadFiles += std::string("./") + n + "\n";
        loadInfo += f.home + "/" + n + "\n";
    }
    // The order is part of the check: users and data files first, then the copied family files,
    // then the clean-up list and the information file. The list itself comes last and lies
    // directly in the home, not in the work directory.
    std::string expected = "./tmp/TAVOarchive.users\n./tmp/TAVOarchive.dbData\n./tmp/TAVOarchive.notesData\n"
                           "./tmp/TAVOarchive.versionsData\n./maps/r1/l1\n./maps/r1/l2\n./maps/r1/l3\n" +
                           loadFiles + "./vc/0/0/0/0/s.70\n./tmp/TAVOarchive.VCcleanup\n./tmp/TAVOarchive.info\n"
                           "./TAVOarchive.CPIOlist\n";
    EXPECT_EQ(list, expected);
    // cpio stores the names without their leading "./".
    std::string stored;
    // Takes the "./" off each line. The piece starts at at + 2 and runs up to and including the
    // newline, so "./maps/r1/l1\n" becomes "maps/r1/l1\n". The step sets at just behind the
    // newline, and after the last line that equals the size and ends the loop.
    for (size_t at = 0; at < expected.size(); at = expected.find('\n', at) + 1) stored += expected.substr(at + 2, expected.find('\n', at) + 1 - at - 2);
    EXPECT_EQ(onDevice, stored);
    EXPECT_NE(dbData.find("INSERT INTO RELEASES"), std::string::npos);
    // The work files are on the device only.
    EXPECT_TRUE(names(work).empty());
    // The list is written to the family home and not to work, so the empty work directory does not
    // cover it and it is checked separately.
    EXPECT_NE(access((f.home + "/TAVOarchive.CPIOlist").c_str(), F_OK), 0);
    // The newline in front of the text makes it match only at the beginning of a line, and the one
    // after the device name rules out a longer name.
    EXPECT_NE(info.find("\nArchived to device         : " + device + "\n"), std::string::npos) << info;
    // The information file names them by their paths in the family home.
    std::string maps = "\nLevel Maps Archived\n------------------- \n" + f.home + "/maps/r1/l1\n" + f.home +
                       "/maps/r1/l2\n" + f.home + "/maps/r1/l3\n\nFamily Configuration Files Archived\n"
                       "----------------------------------- \n" + loadInfo;
    // Searching for the two sections as one text also checks that nothing stands between them and
    // that they follow each other directly.
    EXPECT_NE(info.find(maps), std::string::npos) << info;
}

// The answers ask for the removal and confirm it, and the last 1 would accept the question after
// cpio. Release 10 and its version control file can therefore survive only because the run ends at
// the failure, before it asks or removes.
TEST_F(Populate, AFailedCpioEndsTheRunWithoutTheQuestionOrTheRemoval) {
    std::string work = familyDir(f, f.home + "/tmp");
    std::string saved = saveDatabase(f);
    // The device's directory does not exist: it cannot be opened for cpio.
    ArchiveRun run = runArchive(f, "2\n2\nr1\n2\n2\n2\n/tmp/no/dev/rmt\n2\n" + work + "\n1\n");
    EXPECT_EQ(run.status, 1) << run.out;
    // Message 1877 gets the device and a reason made of the device name and the system's error
    // text. Calling strerror here keeps the expected text in step with the C library.
    EXPECT_NE(run.out.find(msgText(1877, "/tmp/no/dev/rmt", ("/tmp/no/dev/rmt: " + std::string(strerror(ENOENT))).c_str())),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find(msgText(1488)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1343)), std::string::npos) << run.out;
    // A failed run has to clean up like a successful one: the work directory is emptied, and the
    // list in the home goes too.
    EXPECT_TRUE(names(work).empty());
    EXPECT_NE(access((f.home + "/TAVOarchive.CPIOlist").c_str(), F_OK), 0);
    EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM RELEASES WHERE ID = 10;"), "1\n");
    EXPECT_EQ(access((f.home + "/vc/0/0/0/0/s.70").c_str(), F_OK), 0);
}

TEST_F(Populate, AfterCpioTheOperatorContinuesOrQuitsAndTheWorkFilesGoEitherWay) {
    // In the first case "12" and "x" are refused with 1307 and the question is repeated until the
    // 1 is read, giving status 0. The second quits with 2, which is status 1 without a message. In
    // the third the input ends at the question: one 1307, then status 1 instead of asking for
    // ever.
    struct Case {
        std::string answers;
        int status;
        int invalid;  // messages 1307 printed
    } cases[] = {{"12\nx\n1\n", 0, 2}, {"2\n", 1, 0}, {"", 1, 1}};
    for (const Case &c : cases) {
        // The work directory and the device are made anew for each case and removed at its end, so
        // that no case sees files of the one before.
        std::string work = familyDir(f, f.home + "/tmp");
        std::string device = deviceMake();
        ArchiveRun run = runArchive(f, "2\n2\nr1\n1\n2\n" + device + "\n2\n" + work + "\n" + c.answers);
        unlink(device.c_str());
        EXPECT_EQ(run.status, c.status) << run.out;
        int invalid = 0;
        // at++ moves past the start of the match just found; without it find would return the same
        // place again and the loop would not end.
        for (size_t at = 0; (at = run.out.find(msgText(1307), at)) != std::string::npos; at++) invalid++;
        EXPECT_EQ(invalid, c.invalid) << c.answers;
        EXPECT_TRUE(names(work).empty()) << c.answers;
        EXPECT_NE(access((f.home + "/TAVOarchive.CPIOlist").c_str(), F_OK), 0);
        rmdir(work.c_str());
    }
}

// An archive up to l2 must hold the maps of l1 and l2 and not that of l3. The complete run comes
// first, because the second half of the test deletes a map from the family home.
TEST_F(Populate, ALevelArchiveCopiesTheMapsOfItsLevelsAndAMissingMapEndsTheRun) {
    ArchiveRun run = runArchive(f, "2\n1\nl2\nr1\n1\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(names(dest + "/maps/r1"), (std::vector<std::string>{"l1", "l2"}));

    // Without the map of l1 the copy fails: its message, and the clean-up
    // removes every copy and archive file.
    std::string other = familyDir(f, f.scratch + "/other");
    unlink((f.home + "/maps/r1/l1").c_str());
    // This run needs its own directory: dest is filled by the first run, and the dialogue refuses
    // a destination that is not empty.
    run = runArchive(f, "2\n1\nl2\nr1\n1\n1\n" + other + "\n");
    EXPECT_EQ(run.status, 1) << run.out;
    size_t at = run.out.find("0010-941");
    ASSERT_NE(at, std::string::npos) << run.out;
    // Searching from at makes sure that the names of the level and the release belong to the
    // message with this number and not to earlier output.
    EXPECT_NE(run.out.find("level l1 associated with release r1", at), std::string::npos) << run.out;
    EXPECT_TRUE(names(other).empty()) << run.out;
}

// A release and a level of the longest names that Release -create and
// Level -create make are archived, and so are their maps.
TEST_F(Populate, ALevelArchiveOfTheLongestReleaseAndLevelNamesCopiesTheirMaps) {
    std::string rel(RELEASE_NAME_LIMIT - 1, 'r'), lev(LEVEL_NAME_LIMIT - 1, 'l');
    // TRACKS holds its level by name in ACTUAL, so it is changed along with LEVELS. Otherwise the
    // tracks of l2 would refer to a level that no longer exists.
    sql(f, "UPDATE RELEASES SET NAME = '" + rel + "' WHERE NAME = 'r1';"
           "UPDATE LEVELS SET NAME = '" + lev + "' WHERE NAME = 'l2';"
           "UPDATE TRACKS SET ACTUAL = '" + lev + "' WHERE ACTUAL = 'l2';");
    // The map is renamed while its directory is still called r1, and the directory follows. In the
    // opposite order this path would no longer exist.
    ASSERT_EQ(rename((f.home + "/maps/r1/l2").c_str(), (f.home + "/maps/r1/" + lev).c_str()), 0);
    ASSERT_EQ(rename((f.home + "/maps/r1").c_str(), (f.home + "/maps/" + rel).c_str()), 0);
    ArchiveRun run = runArchive(f, "2\n1\n" + lev + "\n" + rel + "\n1\n1\n" + dest + "\n");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(names(dest + "/maps"), (std::vector<std::string>{rel}));
    // "l1" comes before the long name in the sorted list because the digit 1 sorts before the
    // letter l.
    EXPECT_EQ(names(dest + "/maps/" + rel), (std::vector<std::string>{"l1", lev}));
}

TEST_F(Populate, TheEstimateCountsWhatAnArchiveWouldHold) {
    ArchiveRun run = runArchive(f, "1\n2\nr1\n");
    ASSERT_EQ(run.status, 0) << run.out;
    // An estimate is not asked for a destination and writes no archive files; all it leaves is its
    // printed result.
    EXPECT_TRUE(names(dest).empty());
    long long global = 0;
    for (const char *t : {"AUTHORITY", "INTEREST", "CONFIG", "CFGRELPROC", "CFGCOMPROC"}) {
        std::string n = sql(f, std::string("SELECT COUNT(*) FROM ") + t + ";");
        // A CONFIG row is counted with 135 bytes and a row of the other four tables with 65. The
        // row numbers are read from the family, as the tables are archived whole. stoll stops at
        // the newline that sql leaves at the end.
        global += std::stoll(n) * (std::string(t) == "CONFIG" ? 135 : 65);
    }
    // The rows of the fixture at their sizes; an estimate counts no paths,
    // no member rows and not the tracks' owners.
    long long bytes = 246 + 51 + 64 + 3 * 191 + 3 * 51 + 3 * 164 + 122 + 130 + 135 + 51 + 1257 + 3 * 93 + 3 * 1176 +
                      3 * 2577 + 87 + 4089 + 131 + 179 + 239 + 2 * 2233 + 2 * 161 + 3 * 60 + global;
    // The level maps and the configuration files that exist, at their sizes.
    bytes += 3 * std::string("map of l1\n").size();
    // The three maps have equally long texts, "map of l1\n" being 10 bytes, so they add 30. A
    // configuration file that does not exist fails the stat below and adds nothing.
    for (const char *n : {"config.ld", "authority.ld", "interest.ld", "cfgcomproc.ld", "cfgrelproc.ld",
                          "configField/DefectConfigTbl", "configField/FeatureConfigTbl", "configField/UserConfigTbl",
                          "configField/FileConfigTbl", "configField/DefectConfigFormat",
                          "configField/FeatureConfigFormat", "configField/UserConfigFormat",
                          "configField/FileConfigFormat"}) {
        struct stat st;
        if (stat((f.home + "/" + n).c_str(), &st) == 0) bytes += st.st_size;
    }
    char mb[32];
    // mb serves only as the text shown on failure. The value is narrowed to float and widened
    // again, here and in the expected message, because a sum near a rounding boundary could
    // otherwise print a different second decimal.
    snprintf(mb, sizeof mb, "%6.2f", static_cast<double>(static_cast<float>(bytes / 1000000.0)));
    std::string expected = msgText(1344) + msgText(1392, static_cast<double>(static_cast<float>(bytes / 1000000.0)));
    // Without this check a shorter output would make the subtraction below wrap around, and substr
    // would throw instead of reporting a plain failure.
    ASSERT_GE(run.out.size(), expected.size());
    EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected) << mb;
    EXPECT_EQ(familySemaphoreExists(f, 'm'), 0);
}

}  // namespace
