// trackfixture.h - what the track tests share: a family (TxTest) with the
// users, a component, release processes and releases that tracks need, and
// defects and features put in as rows (the defect transactions are not the
// subject here).
//
// Users: alice 1000 and bob 1001 (approvers), tina 1002 (tester), carl 1003
// (owner of the items), dave 1004 (no rights anywhere).  Component "lib"
// (owner bob).  Releases, all of lib, made by the superuser "fam":
//   "rApp"  track, approval and test; approvers alice and bob, environment
//           "e1" with tester tina
//   "rAp"   track and approval; approver alice
//   "rTrk"  track only
//   "rNone" no tracking
// Items: "d1" (defect, working), "d2" (defect, open), "d3" (defect,
// working), "f1" (feature, verify), all of lib, owned and opened by carl.
#pragma once

#include <cstring>
#include <string>

#include "session.h"
#include "transactions.h"
#include "txrelease.h"
#include "txtest.h"
#include "txtrack.h"

class TrackTest : public TxTest {
  protected:
    void SetUp() override {
        TxTest::SetUp();
        alice = addUserRow(1000, "alice");
        bob = addUserRow(1001, "bob");
        tina = addUserRow(1002, "tina");
        carl = addUserRow(1003, "carl");
        dave = addUserRow(1004, "dave");
        lib = makeComp("lib", "root", "bob");
        sql("INSERT INTO CFGRELPROC (NAME, CONFIG) VALUES ('apt', 'track'), ('apt', 'approval'), ('apt', 'test'),"
            " ('ap', 'track'), ('ap', 'approval')");
        makeRelease("rApp", "apt", "alice", "e1", "tina");
        ASSERT_EQ(run([](char *m) { return txApproverCreate("bob", "rApp", m); }), 0) << msg;
        makeRelease("rAp", "ap", "alice");
        makeRelease("rTrk", "track");
        makeRelease("rNone", "none");
        addItem(5001, "d1", "defect", "working");
        addItem(5002, "d2", "defect", "open");
        addItem(5003, "d3", "defect", "working");
        addItem(5004, "f1", "feature", "verify");
        notices();
    }

    // Creates a release as the superuser.
    void makeRelease(const char *name, const char *process, const char *approver = nullptr,
                     const char *env = nullptr, const char *tester = nullptr) {
        UserConfigRecord acting = effectiveUser;
        actAs("fam");
        ASSERT_EQ(run([&](char *m) {
                      return txReleaseCreate(name, "lib", process, env, tester, approver, nullptr, nullptr, m);
                  }),
                  0)
            << msg;
        effectiveUser = acting;
    }
    // Puts a defect or feature row in.
    void addItem(int id, const char *name, const char *type, const char *state) {
        DefectRecord d{};
        d.id = id;
        snprintf(d.type, sizeof d.type, "%s", type);
        snprintf(d.prefix, sizeof d.prefix, "%s", type[0] == 'd' ? "d" : "f");
        snprintf(d.name, sizeof d.name, "%s", name);
        d.compId = lib;
        snprintf(d.state, sizeof d.state, "%s", state);
        snprintf(d.abstract, sizeof d.abstract, "the %s|abstract", name);
        snprintf(d.addDate, sizeof d.addDate, "%s", now());
        snprintf(d.lastUpdate, sizeof d.lastUpdate, "%s", d.addDate);
        d.originId = carl;
        d.ownerId = carl;
        ASSERT_EQ(dbgDefectAdd(&d), 0);
        EXPECT_EQ(dbCommit(), 0);
    }
    void sql(const std::string &statement) {
        ASSERT_EQ(dbExecute(statement.c_str()), 0) << statement;
        EXPECT_EQ(dbCommit(), 0);
    }
    int rows(const std::string &select) { return countRows(("SELECT COUNT(*) FROM " + select).c_str()); }
    ReleaseRecord rel(const char *name) {
        ReleaseRecord r{};
        EXPECT_EQ(dbgReleaseGetByName(&r, name), 0) << name;
        EXPECT_EQ(dbCommit(), 0);
        return r;
    }
    // The track of the item in the release (zero when there is none).
    TrackRecord track(const char *item, const char *release) {
        DefectRecord d{};
        TrackRecord t{};
        if (dbgDefectGet(&d, item) == 0) dbgTrackGet(&t, d.id, rel(release).id);
        EXPECT_EQ(dbCommit(), 0);
        return t;
    }
    // Creates the track as the superuser; returns the result.
    int create(const char *release, const char *item, const char *target = nullptr, const char *owner = nullptr) {
        kind[0] = '\0';
        return run([&](char *m) { return txTrackCreate(release, item, target, owner, kind, m); });
    }
    // The approval state of the user on the track ("" when none).
    std::string approval(int trackId, int userId) {
        ApprovalRecord a{};
        dbgApprovalGet(&a, trackId, userId);
        EXPECT_EQ(dbCommit(), 0);
        return a.state;
    }

    int alice = 0, bob = 0, tina = 0, carl = 0, dave = 0, lib = 0;
    char kind[KIND_WORD_SIZE] = {};
};
