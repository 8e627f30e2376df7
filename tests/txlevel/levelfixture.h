// levelfixture.h - what the level tests share: the track fixture (users,
// component "lib", items d1 d2 d3 f1) with releases that have the level
// subprocess, track rows put in directly, the report file of the level
// check caught, and the rows of a query as text.
//
// Releases of lib, besides those of the track fixture:
//   "rLvl", "rLvl2"  track and level
//   "rLT"           track, level and test (environment e1, tester tina)
//   "rLv"           level without tracking
#pragma once

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbcore.h"
#include "trackfixture.h"
#include "txlevel.h"

// The report file that the last level check made ("" for none).
inline std::string &lastReportFile() {
    static std::string path;
    return path;
}
// Every report file made since the test began: the test removes them all,
// as the end of a worker's session does.
inline std::vector<std::string> &madeReportFiles() {
    static std::vector<std::string> paths;
    return paths;
}

class LevelTest : public TrackTest {
  protected:
    void SetUp() override {
        TrackTest::SetUp();
        sql("INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('lt', 'track'), ('lt', 'level'), ('lt', 'test'),"
            " ('lvonly', 'level')");
        makeRelease("rLvl", "trackLevel");
        makeRelease("rLvl2", "trackLevel");
        makeRelease("rLT", "lt", nullptr, "e1", "tina");
        makeRelease("rLv", "lvonly");
        lastReportFile().clear();
        madeReportFiles().clear();
        dbProgram.reportFile = [](const char *path) {
            lastReportFile() = path;
            madeReportFiles().push_back(path);
        };
        notices();
    }
    void TearDown() override {
        dbProgram.reportFile = nullptr;
        for (const std::string &path : madeReportFiles()) unlink(path.c_str());
        madeReportFiles().clear();
        TrackTest::TearDown();
    }
    // Puts a track row of the item in the release in state; returns its id.
    int put(int id, const char *release, int item, const char *state, int owner = 1003) {
        sql("INSERT INTO TRACKS (ID, RELEASEID, DEFECTID, USERID, STATE, ADDDATE, LASTUPDATE) VALUES (" +
            std::to_string(id) + ", " + std::to_string(rel(release).id) + ", " + std::to_string(item) + ", " +
            std::to_string(owner) + ", '" + state + "', '126/01/01 00:00:00', '126/01/01 00:00:00')");
        return id;
    }
    // The rows of select, fields joined by "|", one line per row.
    std::string one(const std::string &select) {
        std::string out;
        auto each = [](void *p, int n, char **values, char **) {
            auto *o = static_cast<std::string *>(p);
            for (int i = 0; i < n; i++) *o += std::string(i ? "|" : "") + (values[i] ? values[i] : "");
            *o += "\n";
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(dbHandle(), select.c_str(), each, &out, nullptr), SQLITE_OK) << select;
        EXPECT_EQ(dbCommit(), 0);
        return out;
    }
    // The level's row (zero when there is none).
    LevelRecord level(const char *name, const char *release) {
        LevelRecord l{};
        dbgLevelGet(&l, name, rel(release).id);
        EXPECT_EQ(dbCommit(), 0);
        return l;
    }
    std::string trackState(int id) { return one("SELECT STATE FROM TRACKS WHERE ID=" + std::to_string(id)); }
    // The content of the last level check's report.
    std::string report() {
        std::ifstream in(lastReportFile());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string mapPath(const char *release, const char *lvl) { return family.home + "/maps/" + release + "/" + lvl; }
    std::string readFile(const std::string &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Transactions as the acting user.
    int create(const char *lvl, const char *release, const char *type = nullptr) {
        return run([&](char *m) { return txLevelCreate(lvl, release, type, m); });
    }
    int addMember(const char *lvl, const char *release, const char *item) {
        kind[0] = 'x';
        kind[1] = '\0';
        return run([&](char *m) { return txMemberCreate(lvl, release, item, kind, m); });
    }
    int dropMember(const char *lvl, const char *release, const char *item) {
        kind[0] = 'x';
        kind[1] = '\0';
        return run([&](char *m) { return txMemberDelete(lvl, release, item, kind, m); });
    }
    int commit(const char *lvl, const char *release) {
        return run([&](char *m) { return txLevelCommit(lvl, release, m); });
    }
    int complete(const char *lvl, const char *release) {
        return run([&](char *m) { return txLevelComplete(lvl, release, m); });
    }
    int check(const char *lvl, const char *release, int longFlag) {
        return run([&](char *m) { return txLevelCheck(lvl, release, longFlag, m); });
    }
};
