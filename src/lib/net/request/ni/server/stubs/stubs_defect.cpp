// stubs_defect.cpp - the request stubs of the defect and feature calls and
// of their records: approvers, test environments, approvals, tests, sizing,
// verification and fix records.
//
// Each stub is its call's description and the frame (svframe.cpp); it runs
// in the worker and blocks and fails as the frame does.  A change-state call
// chooses its action by its state word (compared exactly, in the order of
// its table); a word outside the table gives the request no action, and the
// state word itself goes to no user exit.
#include <iterator>
#include <string_view>

#include "stubframe.h"
#include "stubs.h"
#include "transactions.h"

namespace {

// The word is the state asked for, while the action names the step that leads there: "working"
// selects DefectAccept, and "open" selects DefectReopen, not the DefectOpen of the call that
// creates a defect. Spelling and case must match exactly.
constexpr StateAction defectStates[] = {
    {"canceled", "DefectCancel"}, {"working", "DefectAccept"}, {"returned", "DefectReturn"},
    {"open", "DefectReopen"},     {"verify", "DefectVerify"},  {"design", "DefectDesign"},
    {"size", "DefectSize"},       {"review", "DefectReview"},
};
// The same eight words as in defectStates, in the same order, but with the feature actions. The
// tables are independent, so a state added for defects is unknown to features until it is added
// here as well.
constexpr StateAction featureStates[] = {
    {"canceled", "FeatureCancel"}, {"working", "FeatureAccept"}, {"returned", "FeatureReturn"},
    {"open", "FeatureReopen"},     {"verify", "FeatureVerify"},  {"design", "FeatureDesign"},
    {"size", "FeatureSize"},       {"review", "FeatureReview"},
};
// The word is the last of the four arguments of txApprovalChangeState, index 3.
constexpr StateAction approvalStates[] = {
    {"reject", "ApprovalReject"}, {"abstain", "ApprovalAbstain"}, {"accept", "ApprovalAccept"}};
// The words are those of approvalStates, but the action names differ, so the tables cannot be
// exchanged. The word is at index 4 of txTestChangeState.
constexpr StateAction testStates[] = {{"reject", "TestReject"}, {"abstain", "TestAbstain"}, {"accept", "TestAccept"}};
// The same three words again, read from index 2 of txVerifyChangeState.
constexpr StateAction verifyStates[] = {
    {"reject", "VerifyReject"}, {"abstain", "VerifyAbstain"}, {"accept", "VerifyAccept"}};
// A fix record knows only these two words; "accept" or "reject" would find no action here. The
// word is at index 3 of txFixChangeState.
constexpr StateAction fixStates[] = {{"complete", "FixComplete"}, {"active", "FixActive"}};

// A change-state entry leaves action NULL and instead sets states, stateCount and stateArg
// together; these stand after run because designated initializers keep the declaration order. Its
// exits string must leave out the digit of stateArg, or the state word would reach the exits. An
// entry may hold at most one 'T', since every text is read into the same textBuff and a second
// would overwrite the first.
constexpr StubSpec specs[] = {
    {.transaction = "txApproverCreate", .shape = STUB_CHANGING, .action = "ApproverCreate", .wire = "SS",
     .run = [](StubRequest &r) { return txApproverCreate(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txApproverDelete", .shape = STUB_CHANGING, .action = "ApproverDelete", .wire = "SS",
     .run = [](StubRequest &r) { return txApproverDelete(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txEnvCreate", .shape = STUB_CHANGING, .action = "EnvCreate", .wire = "SSS",
     .run = [](StubRequest &r) { return txEnvCreate(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txEnvDelete", .shape = STUB_CHANGING, .action = "EnvDelete", .wire = "SS",
     .run = [](StubRequest &r) { return txEnvDelete(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txEnvModify", .shape = STUB_CHANGING, .action = "EnvModify", .wire = "SSS",
     .run = [](StubRequest &r) { return txEnvModify(r.s(0), r.s(1), r.s(2), msgBuff); }},
    // component, prefix, severity, reference, environment, remarks, level,
    // abstract, release, field flags, field values, name; the new name's
    // buffer goes between the field values and the name.
    {.transaction = "txDefectOpen", .shape = STUB_CHANGING, .action = "DefectOpen", .wire = "SSSSSTSSSSSS",
     .exits = "012345678ab", .outs = "n",
     .run = [](StubRequest &r) {
         // The remarks are the 'T' at index 5, so r.s(5) is textBuff and not a pooled string. The
         // output buffer is no wire item and takes no index: the name after it is still index 11.
         // In the exits, "012345678ab" leaves out the field flags at 9, so the field values, 'a',
         // come tenth and the name, 'b', eleventh.
         return txDefectOpen(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5), r.s(6), r.s(7), r.s(8), r.s(9), r.s(10),
                             r.out[0], r.s(11), msgBuff);
     }},
    {.transaction = "txDefectConfig", .shape = STUB_LISTING, .wire = "L",
     .run = [](StubRequest &r) { return txDefectConfig(r.l(0), msgBuff); }},
    // defect, new name, severity, environment, prefix, reference, level,
    // abstract, originator, answer, remarks, release, field flags, field values.
    {.transaction = "txDefectModify", .shape = STUB_CHANGING, .action = "DefectModify", .wire = "SSSSSSSSSSTSSS",
     .exits = "0123456789abd",
     .run = [](StubRequest &r) {
         // Fourteen of the sixteen arguments that StubRequest has room for. The remarks are the
         // 'T' at index 10, and the exits string goes from 'b' to 'd', leaving out the field flags
         // at index 12, so that the field values at 13 are the thirteenth exit argument.
         return txDefectModify(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5), r.s(6), r.s(7), r.s(8), r.s(9),
                               r.s(10), r.s(11), r.s(12), r.s(13), msgBuff);
     }},
    {.transaction = "txDefectView", .shape = STUB_VIEW, .action = "DefectView", .wire = "SL",
     .run = [](StubRequest &r) { return txDefectView(r.s(0), r.l(1), msgBuff); }},
    {.transaction = "txDefectChangeState", .shape = STUB_CHANGING, .wire = "SSSST", .exits = "0234",
     .run = [](StubRequest &r) { return txDefectChangeState(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), msgBuff); },
     .states = defectStates, .stateCount = static_cast<int>(std::size(defectStates)), .stateArg = 1},
    {.transaction = "txDefectComment", .shape = STUB_CHANGING, .action = "DefectComment", .wire = "ST",
     .run = [](StubRequest &r) { return txDefectComment(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txDefectAssign", .shape = STUB_CHANGING, .action = "DefectAssign", .wire = "SSST",
     .run = [](StubRequest &r) { return txDefectAssign(r.s(0), r.s(1), r.s(2), r.s(3), msgBuff); }},
    {.transaction = "txApprovalCreate", .shape = STUB_CHANGING, .action = "ApprovalCreate", .wire = "SSS",
     .run = [](StubRequest &r) { return txApprovalCreate(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txApprovalDelete", .shape = STUB_CHANGING, .action = "ApprovalDelete", .wire = "SSS",
     .run = [](StubRequest &r) { return txApprovalDelete(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txApprovalAssign", .shape = STUB_CHANGING, .action = "ApprovalAssign", .wire = "SSSS",
     .run = [](StubRequest &r) { return txApprovalAssign(r.s(0), r.s(1), r.s(2), r.s(3), msgBuff); }},
    {.transaction = "txApprovalChangeState", .shape = STUB_CHANGING, .wire = "SSSS", .exits = "012",
     .run = [](StubRequest &r) { return txApprovalChangeState(r.s(0), r.s(1), r.s(2), r.s(3), msgBuff); },
     .states = approvalStates, .stateCount = static_cast<int>(std::size(approvalStates)), .stateArg = 3},
    {.transaction = "txTestChangeState", .shape = STUB_CHANGING, .wire = "SSSSS", .exits = "0123", .outs = "k",
     .run = [](StubRequest &r) {
         // The state word r.s(4) is still passed to the transaction: the table only selects the
         // action for the frame and does not replace the word. The kind word is written to
         // r.out[0].
         return txTestChangeState(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.out[0], msgBuff);
     },
     .states = testStates, .stateCount = static_cast<int>(std::size(testStates)), .stateArg = 4},
    {.transaction = "txTestAssign", .shape = STUB_CHANGING, .action = "TestAssign", .wire = "SSSSS", .outs = "k",
     .run = [](StubRequest &r) {
         // The same five strings and output buffer as in txTestChangeState, but the action is
         // fixed and exits is NULL, so here the exits do get the argument of index 4.
         return txTestAssign(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.out[0], msgBuff);
     }},
    {.transaction = "txSizeCreate", .shape = STUB_CHANGING, .action = "SizeCreate", .wire = "SSS",
     .run = [](StubRequest &r) { return txSizeCreate(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txSizeDelete", .shape = STUB_CHANGING, .action = "SizeDelete", .wire = "SSS",
     .run = [](StubRequest &r) { return txSizeDelete(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txSizeAssign", .shape = STUB_CHANGING, .action = "SizeAssign", .wire = "SSSS",
     .run = [](StubRequest &r) { return txSizeAssign(r.s(0), r.s(1), r.s(2), r.s(3), msgBuff); }},
    // The sizing text is a string, not a text.
    {.transaction = "txSizeAccept", .shape = STUB_CHANGING, .action = "SizeAccept", .wire = "SSSS",
     .run = [](StubRequest &r) { return txSizeAccept(r.s(0), r.s(1), r.s(2), r.s(3), msgBuff); }},
    {.transaction = "txSizeReject", .shape = STUB_CHANGING, .action = "SizeReject", .wire = "SSS",
     .run = [](StubRequest &r) { return txSizeReject(r.s(0), r.s(1), r.s(2), msgBuff); }},
    // component, prefix, reference, remarks, abstract, field flags, field
    // values, name; the new name's buffer goes before the name.
    {.transaction = "txFeatureOpen", .shape = STUB_CHANGING, .action = "FeatureOpen", .wire = "SSSTSSSS",
     .exits = "0123467", .outs = "n",
     .run = [](StubRequest &r) {
         // The remarks are the 'T' at index 3. The new name's buffer stands between indexes 6 and
         // 7 without using a number, and "0123467" keeps the field flags at index 5 from the
         // exits, which makes the name at 7 their seventh argument.
         return txFeatureOpen(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5), r.s(6), r.out[0], r.s(7), msgBuff);
     }},
    {.transaction = "txFeatureConfig", .shape = STUB_LISTING, .wire = "L",
     .run = [](StubRequest &r) { return txFeatureConfig(r.l(0), msgBuff); }},
    {.transaction = "txFeatureChangeState", .shape = STUB_CHANGING, .wire = "SSST", .exits = "023",
     .run = [](StubRequest &r) { return txFeatureChangeState(r.s(0), r.s(1), r.s(2), r.s(3), msgBuff); },
     .states = featureStates, .stateCount = static_cast<int>(std::size(featureStates)), .stateArg = 1},
    {.transaction = "txFeatureAssign", .shape = STUB_CHANGING, .action = "FeatureAssign", .wire = "SSST",
     .run = [](StubRequest &r) { return txFeatureAssign(r.s(0), r.s(1), r.s(2), r.s(3), msgBuff); }},
    {.transaction = "txFeatureComment", .shape = STUB_CHANGING, .action = "FeatureComment", .wire = "ST",
     .run = [](StubRequest &r) { return txFeatureComment(r.s(0), r.s(1), msgBuff); }},
    // feature, new name, prefix, reference, abstract, originator, remarks,
    // field flags, field values.
    {.transaction = "txFeatureModify", .shape = STUB_CHANGING, .action = "FeatureModify", .wire = "SSSSSSTSS",
     .exits = "01234568",
     .run = [](StubRequest &r) {
         // The order differs from txFeatureOpen: the remarks are at index 6 here, not 3, and the
         // flags at 7, not 5. The exits string "01234568" leaves out the flags, so the field
         // values at 8 are the eighth exit argument.
         return txFeatureModify(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5), r.s(6), r.s(7), r.s(8), msgBuff);
     }},
    {.transaction = "txFeatureView", .shape = STUB_VIEW, .action = "FeatureView", .wire = "SL",
     .run = [](StubRequest &r) { return txFeatureView(r.s(0), r.l(1), msgBuff); }},
    {.transaction = "txVerifyAssign", .shape = STUB_CHANGING, .action = "VerifyAssign", .wire = "SSS", .outs = "k",
     .run = [](StubRequest &r) { return txVerifyAssign(r.s(0), r.s(1), r.s(2), r.out[0], msgBuff); }},
    {.transaction = "txVerifyChangeState", .shape = STUB_CHANGING, .wire = "SSS", .exits = "01", .outs = "k",
     .run = [](StubRequest &r) { return txVerifyChangeState(r.s(0), r.s(1), r.s(2), r.out[0], msgBuff); },
     .states = verifyStates, .stateCount = static_cast<int>(std::size(verifyStates)), .stateArg = 2},
    {.transaction = "txFixCreate", .shape = STUB_CHANGING, .action = "FixCreate", .wire = "SSSS", .outs = "k",
     .run = [](StubRequest &r) { return txFixCreate(r.s(0), r.s(1), r.s(2), r.s(3), r.out[0], msgBuff); }},
    {.transaction = "txFixDelete", .shape = STUB_CHANGING, .action = "FixDelete", .wire = "SSS", .outs = "k",
     .run = [](StubRequest &r) { return txFixDelete(r.s(0), r.s(1), r.s(2), r.out[0], msgBuff); }},
    {.transaction = "txFixChangeState", .shape = STUB_CHANGING, .wire = "SSSS", .exits = "012", .outs = "k",
     .run = [](StubRequest &r) { return txFixChangeState(r.s(0), r.s(1), r.s(2), r.s(3), r.out[0], msgBuff); },
     .states = fixStates, .stateCount = static_cast<int>(std::size(fixStates)), .stateArg = 3},
    {.transaction = "txFixAssign", .shape = STUB_CHANGING, .action = "FixAssign", .wire = "SSSS", .outs = "k",
     .run = [](StubRequest &r) { return txFixAssign(r.s(0), r.s(1), r.s(2), r.s(3), r.out[0], msgBuff); }},
};

// The description of transaction tx; a name that is not in specs does not
// compile.
consteval const StubSpec &spec(std::string_view tx) {
    // Only this file's table is searched. A call described in another file, such as
    // txAccessCreate, does not compile here even though its description exists, so a stub must
    // stay in the file of its description.
    for (const StubSpec &s : specs) {
        // The whole name has to match: "txFix" does not find txFixCreate, because the string_view
        // comparison includes the length.
        if (tx == s.transaction) return s;
    }
    // Evaluated only by the compiler, which rejects the calling stub when the loop ends without a
    // match; the text is never sent to a client.
    throw "no description of this call";
}

}  // namespace

// svStubSpec goes through this table after the administration table and takes the first match, so
// a transaction name must not be described in both.
const StubSpec *const svDefectSpecs = specs;
// The element count as an int, the type declared in stubs.h; std::size yields an unsigned size. At
// present it is 36.
const int svDefectSpecCount = static_cast<int>(std::size(specs));

int sv_txApproverCreate(int version) { return svFrame(spec("txApproverCreate"), version); }
int sv_txApproverDelete(int version) { return svFrame(spec("txApproverDelete"), version); }
int sv_txEnvCreate(int version) { return svFrame(spec("txEnvCreate"), version); }
int sv_txEnvDelete(int version) { return svFrame(spec("txEnvDelete"), version); }
int sv_txEnvModify(int version) { return svFrame(spec("txEnvModify"), version); }
// The outs string "n" provides 32 zero-filled bytes for the new defect's name, which leaves 31
// characters and the closing zero. The frame sends it back to the client as a string.
int sv_txDefectOpen(int version) { return svFrame(spec("txDefectOpen"), version); }
// A listing with one number as its argument. It has no action, so no user exit sees the call, and
// it is still answered in maintenance mode.
int sv_txDefectConfig(int version) { return svFrame(spec("txDefectConfig"), version); }
int sv_txDefectModify(int version) { return svFrame(spec("txDefectModify"), version); }
int sv_txDefectView(int version) { return svFrame(spec("txDefectView"), version); }
// For example, "working" at index 1 selects DefectAccept, and the exits then get four arguments,
// those of indexes 0, 2, 3 and 4, the last being the text. The exits learn of the new state only
// through the action.
int sv_txDefectChangeState(int version) { return svFrame(spec("txDefectChangeState"), version); }
// The text at index 1 is also an exit argument, because the description sets no exits string.
int sv_txDefectComment(int version) { return svFrame(spec("txDefectComment"), version); }
int sv_txDefectAssign(int version) { return svFrame(spec("txDefectAssign"), version); }
int sv_txApprovalCreate(int version) { return svFrame(spec("txApprovalCreate"), version); }
int sv_txApprovalDelete(int version) { return svFrame(spec("txApprovalDelete"), version); }
int sv_txApprovalAssign(int version) { return svFrame(spec("txApprovalAssign"), version); }
// For example, "abstain" at index 3 selects ApprovalAbstain, and the exits get the three strings
// before it.
int sv_txApprovalChangeState(int version) { return svFrame(spec("txApprovalChangeState"), version); }
int sv_txTestChangeState(int version) { return svFrame(spec("txTestChangeState"), version); }
int sv_txTestAssign(int version) { return svFrame(spec("txTestAssign"), version); }
int sv_txSizeCreate(int version) { return svFrame(spec("txSizeCreate"), version); }
int sv_txSizeDelete(int version) { return svFrame(spec("txSizeDelete"), version); }
int sv_txSizeAssign(int version) { return svFrame(spec("txSizeAssign"), version); }
// As all four arguments are of kind 'S', the sizing text lies in the request pool and not in
// textBuff, and it is NULL when empty.
int sv_txSizeAccept(int version) { return svFrame(spec("txSizeAccept"), version); }
int sv_txSizeReject(int version) { return svFrame(spec("txSizeReject"), version); }
// The new name comes back in a 32-byte buffer as for txDefectOpen, but the argument layouts
// differ: eight items here against twelve there.
int sv_txFeatureOpen(int version) { return svFrame(spec("txFeatureOpen"), version); }
int sv_txFeatureConfig(int version) { return svFrame(spec("txFeatureConfig"), version); }
// One string fewer than txDefectChangeState, with the word at index 1 in both: "returned" selects
// FeatureReturn, and the exits get indexes 0, 2 and 3.
int sv_txFeatureChangeState(int version) { return svFrame(spec("txFeatureChangeState"), version); }
int sv_txFeatureAssign(int version) { return svFrame(spec("txFeatureAssign"), version); }
int sv_txFeatureComment(int version) { return svFrame(spec("txFeatureComment"), version); }
int sv_txFeatureModify(int version) { return svFrame(spec("txFeatureModify"), version); }
// A view like txDefectView: answered in maintenance mode, with both exits run, and the end of the
// streamed text sent at the start of the reply.
int sv_txFeatureView(int version) { return svFrame(spec("txFeatureView"), version); }
int sv_txVerifyAssign(int version) { return svFrame(spec("txVerifyAssign"), version); }
// For example, "reject" at index 2 selects VerifyReject, and the exits get only indexes 0 and 1.
// The kind word goes back to the client, not to the exits.
int sv_txVerifyChangeState(int version) { return svFrame(spec("txVerifyChangeState"), version); }
int sv_txFixCreate(int version) { return svFrame(spec("txFixCreate"), version); }
int sv_txFixDelete(int version) { return svFrame(spec("txFixDelete"), version); }
// For example, "active" at index 3 selects FixActive, and the exits get indexes 0 to 2.
// txFixAssign has the same wire string but gives its exits all four strings.
int sv_txFixChangeState(int version) { return svFrame(spec("txFixChangeState"), version); }
int sv_txFixAssign(int version) { return svFrame(spec("txFixAssign"), version); }

// Each row must pair a name with the stub of the same name. All stubs have the same signature, so
// the compiler would accept a swapped pair, and the dispatcher would then run one call with the
// argument layout of another.
const NiStub svDefectStubs[] = {
    {"txApproverCreate", sv_txApproverCreate},
    {"txApproverDelete", sv_txApproverDelete},
    {"txEnvCreate", sv_txEnvCreate},
    {"txEnvDelete", sv_txEnvDelete},
    {"txEnvModify", sv_txEnvModify},
    {"txDefectOpen", sv_txDefectOpen},
    {"txDefectConfig", sv_txDefectConfig},
    {"txDefectModify", sv_txDefectModify},
    {"txDefectView", sv_txDefectView},
    {"txDefectChangeState", sv_txDefectChangeState},
    {"txDefectComment", sv_txDefectComment},
    {"txDefectAssign", sv_txDefectAssign},
    {"txApprovalCreate", sv_txApprovalCreate},
    {"txApprovalDelete", sv_txApprovalDelete},
    {"txApprovalAssign", sv_txApprovalAssign},
    {"txApprovalChangeState", sv_txApprovalChangeState},
    {"txTestChangeState", sv_txTestChangeState},
    {"txTestAssign", sv_txTestAssign},
    {"txSizeCreate", sv_txSizeCreate},
    {"txSizeDelete", sv_txSizeDelete},
    {"txSizeAssign", sv_txSizeAssign},
    {"txSizeAccept", sv_txSizeAccept},
    {"txSizeReject", sv_txSizeReject},
    {"txFeatureOpen", sv_txFeatureOpen},
    {"txFeatureConfig", sv_txFeatureConfig},
    {"txFeatureChangeState", sv_txFeatureChangeState},
    {"txFeatureAssign", sv_txFeatureAssign},
    {"txFeatureComment", sv_txFeatureComment},
    {"txFeatureModify", sv_txFeatureModify},
    {"txFeatureView", sv_txFeatureView},
    {"txVerifyAssign", sv_txVerifyAssign},
    {"txVerifyChangeState", sv_txVerifyChangeState},
    {"txFixCreate", sv_txFixCreate},
    {"txFixDelete", sv_txFixDelete},
    {"txFixChangeState", sv_txFixChangeState},
    {"txFixAssign", sv_txFixAssign},
};
// Passed to niInstall with the table; since it is taken from the array, a row added above is
// installed without further change.
const int svDefectStubCount = static_cast<int>(std::size(svDefectStubs));
