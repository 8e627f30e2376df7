// The descriptions of the calls against the call table and the rules that
// hold for all of them, the stubs' installation, and the SQL assignment
// builders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "calltable.h"
#include "exits.h"
#include "sqlassign.h"
#include "stubs.h"

namespace {

TEST(StubTable, EveryCallHasOneDescriptionAndOneInstalledStub) {
    // The descriptions and the stubs are each spread over three tables. The sums catch a missing
    // or surplus entry, and the loop below catches one under the wrong number.
    EXPECT_EQ(svAdminSpecCount + svDefectSpecCount + svFileSpecCount, niNumCalls);
    EXPECT_EQ(svAdminStubCount + svDefectStubCount + svFileStubCount, niNumCalls);
    // Clears the handlers first, so that a non-null entry afterwards can only come from
    // svInstallStubs.
    for (NiHandler &h : niCalls) h = nullptr;
    ASSERT_EQ(svInstallStubs(), 0);
    for (int call = 0; call < niNumCalls; call++) {
        const StubSpec *spec = svStubSpec(call);
        ASSERT_NE(spec, nullptr) << call;
        EXPECT_STREQ(spec->transaction, niCallTable[call].transaction);
        EXPECT_NE(niCalls[call], nullptr) << call;
        EXPECT_NE(spec->run, nullptr) << call;
    }
    // The array has one entry beyond the last call, and installing must leave it null.
    EXPECT_EQ(niCalls[niNumCalls], nullptr);
    // Samples from the three groups, which would expose handlers installed under shifted numbers;
    // the loop above only sees that they aren't null.
    EXPECT_EQ(niCalls[14], sv_txInit);
    EXPECT_EQ(niCalls[29], sv_txDefectOpen);
    EXPECT_EQ(niCalls[100], sv_txFileMigrate);
    // Calls run from 0 to 102, so 103 is the first number without a description.
    EXPECT_EQ(svStubSpec(103), nullptr);
}

TEST(StubTable, SeventeenCallsAreServedInMaintenanceMode) {
    const std::set<std::string> exempt = {
        "txInit",         "txLevelView",    "txUserView",      "txCompView",    "txDefectView",   "txTrackView",
        "txFileView",     "txFeatureView",  "txReleaseView",   "txUserConfig",  "txDefectConfig", "txFeatureConfig",
        "txFileConfig",   "txReport",       "txReportHelp",    "txReportTest",  "txFileExtract"};
    std::set<std::string> found;
    for (int call = 0; call < niNumCalls; call++) {
        const StubSpec *spec = svStubSpec(call);
        // The shape alone decides, so giving a call another shape can change whether maintenance
        // mode serves it. Comparing whole sets reports a call wrongly served as well as one
        // wrongly refused.
        if (!stubRefusedInMaintenance(spec->shape)) found.insert(spec->transaction);
    }
    EXPECT_EQ(found, exempt);
}

TEST(StubTable, ActionsArgumentsExitsAndOutValuesAreWellFormed) {
    int withoutAction = 0;
    for (int call = 0; call < niNumCalls; call++) {
        const StubSpec &s = *svStubSpec(call);
        SCOPED_TRACE(s.transaction);
        // The wire string has one letter per argument, so its length is the argument count.
        int args = static_cast<int>(strlen(s.wire));
        EXPECT_LE(args, STUB_MAX_ARGS);
        // strspn stops at the first letter outside the set; a result equal to the full length
        // means that every letter is a known kind.
        EXPECT_EQ(strspn(s.wire, "SLOVTF"), strlen(s.wire));
        EXPECT_LE(std::count(s.wire, s.wire + args, 'T'), 1) << "one text buffer per request";
        if (s.action) {
            // A negative index means that the action name is unknown.
            EXPECT_GE(actionNameIndex(s.action), 0) << s.action;
        }
        if (s.lockAction) {
            EXPECT_GE(actionNameIndex(s.lockAction), 0);
        }
        for (int i = 0; i < s.stateCount; i++) EXPECT_GE(actionNameIndex(s.states[i].action), 0);
        // Where a state word chooses the action, the argument holding that word must be a string,
        // and no fixed action may be set beside the list.
        if (s.states) {
            EXPECT_EQ(s.wire[s.stateArg], 'S');
            EXPECT_EQ(s.action, nullptr);
        }
        // The action comes from one of two places, and the shape must agree on whether there is
        // one at all. The count is checked after the loop.
        bool hasAction = s.action || s.states;
        EXPECT_EQ(hasAction, stubHasAction(s.shape));
        withoutAction += !hasAction;
        if (s.exits) {
            for (const char *c = s.exits; *c; c++) {
                // These two marks don't stand for an argument position, so they have no index to
                // check.
                if (*c == '#' || *c == '@') continue;
                // One character gives one position: '7' is argument 7 and 'b' is 'b' - 'a' + 10 =
                // 11. For a call with three arguments '2' passes and '3' fails.
                int i = *c <= '9' ? *c - '0' : *c - 'a' + 10;
                EXPECT_LT(i, args) << *c;
            }
        }
        // The call's exit arguments, the two logins, the verbose flag and the
        // last exit text fit the frame's argument list.
        EXPECT_LE((s.exits ? strlen(s.exits) : strlen(s.wire)) + 4, 24u);
        EXPECT_LE(strlen(s.outs), static_cast<size_t>(STUB_MAX_OUTS));
        // Each letter describes one out-value and must have a positive size.
        for (const char *o = s.outs; *o; o++) EXPECT_GT(stubOutSize(*o), 0);
        // The transaction's name without "tx" names its action in message 1250.
        EXPECT_EQ(strncmp(s.transaction, "tx", 2), 0);
    }
    // Session start, the track-add and resolve calls, the four listings, the
    // report help and the report test.
    EXPECT_EQ(withoutAction, 9);
}

// The same word leads to different actions in different calls: "open" is DefectReopen in call 33
// but FeatureReopen in call 69. Entries are compared by position, so a changed order fails even if
// the pairs are right.
TEST(StubTable, StateWordsChooseTheirActionsInTheirOrder) {
    const struct {
        int call;
        std::vector<std::pair<std::string, std::string>> words;
    } cases[] = {
        {33, {{"canceled", "DefectCancel"}, {"working", "DefectAccept"}, {"returned", "DefectReturn"},
              {"open", "DefectReopen"}, {"verify", "DefectVerify"}, {"design", "DefectDesign"},
              {"size", "DefectSize"}, {"review", "DefectReview"}}},
        {69, {{"canceled", "FeatureCancel"}, {"working", "FeatureAccept"}, {"returned", "FeatureReturn"},
              {"open", "FeatureReopen"}, {"verify", "FeatureVerify"}, {"design", "FeatureDesign"},
              {"size", "FeatureSize"}, {"review", "FeatureReview"}}},
        {44, {{"reject", "ApprovalReject"}, {"abstain", "ApprovalAbstain"}, {"accept", "ApprovalAccept"}}},
        {45, {{"reject", "TestReject"}, {"abstain", "TestAbstain"}, {"accept", "TestAccept"}}},
        {87, {{"reject", "VerifyReject"}, {"abstain", "VerifyAbstain"}, {"accept", "VerifyAccept"}}},
        {93, {{"complete", "FixComplete"}, {"active", "FixActive"}}},
        {38, {{"canceled", "TrackCancel"}, {"fix", "TrackFix"}, {"integrate", "TrackIntegrate"},
              {"commit", "TrackCommit"}, {"complete", "TrackComplete"}, {"test", "TrackTest"}}},
    };
    for (const auto &c : cases) {
        const StubSpec &s = *svStubSpec(c.call);
        SCOPED_TRACE(s.transaction);
        // Must be an ASSERT: the loop runs to stateCount and would read past the end of the
        // expected words if the stub had more.
        ASSERT_EQ(s.stateCount, static_cast<int>(c.words.size()));
        for (int i = 0; i < s.stateCount; i++) {
            EXPECT_EQ(s.states[i].word, c.words[static_cast<size_t>(i)].first);
            EXPECT_EQ(s.states[i].action, c.words[static_cast<size_t>(i)].second);
        }
    }
}

TEST(SqlAssign, ValuesStayInsideTheirLiteral) {
    // Inside the literal a quote is doubled, a bar becomes '!', and tab and newline each become a
    // space. O'Brien|x therefore turns into O''Brien!x.
    EXPECT_STREQ(eqString("name", "O'Brien|x\ty\n"), "name='O''Brien!x y '");
    // A null pointer gives an empty literal, not the keyword NULL.
    EXPECT_STREQ(eqString("name", nullptr), "name=''");
    EXPECT_STREQ(eqLong("userId", 42), "userId=42");
    EXPECT_STREQ(eqLong("userId", -7), "userId=-7");
    // Unlike eqString, eqName turns the word null, in any mix of case, into the unquoted keyword.
    EXPECT_STREQ(eqName("area", "null"), "area=NULL");
    EXPECT_STREQ(eqName("area", "NuLl"), "area=NULL");
    // Anything but the word null stays a quoted literal.
    EXPECT_STREQ(eqName("area", "x' OR '1'='1"), "area='x'' OR ''1''=''1'");
    // The semicolon needs no change, since within the quotes it is plain text.
    EXPECT_STREQ(eqName("area", "1; DROP TABLE USERS"), "area='1; DROP TABLE USERS'");
    // A long value is written whole, never cut inside its literal.
    std::string remark(32000, '\'');
    // Every character is a quote and gets doubled, the longest result this length can give: 32000
    // become 64000, plus the 10 characters of remarks='', 64010 in all. The last one must be the
    // closing quote.
    std::string built = eqString("remarks", remark.c_str());
    EXPECT_EQ(built.size(), strlen("remarks=''") + 64000);
    EXPECT_EQ(built.back(), '\'');
}

}  // namespace
