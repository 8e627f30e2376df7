// stubs_admin.cpp - the request stubs of the session, release, level,
// component, user, host, access, notification and report calls.
//
// Each stub is its call's description and the frame (svframe.cpp); it runs
// in the worker and blocks and fails as the frame does.  The descriptions
// give each call's arguments in wire order (which is also the order in which
// the transaction and, unless said otherwise, the user exits get them), its
// action and its shape.
#include <iterator>
#include <string_view>

#include "stubframe.h"
#include "stubs.h"
#include "transactions.h"

namespace {

// One entry describes one call. The position of a character in wire is the index the run function
// must use: r.s for 'S' and 'T', r.l for 'L', 'O' and 'V'. The compiler does not check this
// pairing, so inserting an argument means renumbering the later indexes in run and in exits. The
// fields must stay in the declaration order of StubSpec, as designated initializers require. The
// run functions capture nothing, which lets them convert to the plain function pointer StubRun.
constexpr StubSpec specs[] = {
    {.transaction = "txAccessCreate", .shape = STUB_CHANGING, .action = "AccessCreate", .wire = "SSS",
     .run = [](StubRequest &r) { return txAccessCreate(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txAccessDelete", .shape = STUB_CHANGING, .action = "AccessDelete", .wire = "SSS",
     .run = [](StubRequest &r) { return txAccessDelete(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txNotifyCreate", .shape = STUB_CHANGING, .action = "NotifyCreate", .wire = "SSS",
     .run = [](StubRequest &r) { return txNotifyCreate(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txNotifyDelete", .shape = STUB_CHANGING, .action = "NotifyDelete", .wire = "SSS",
     .run = [](StubRequest &r) { return txNotifyDelete(r.s(0), r.s(1), r.s(2), msgBuff); }},
    // level, release, root, node, spare, no-keywords, full, file mask, directory
    // mask, user id, group id, carriage return (2209); the spare string goes to
    // no exit.
    {.transaction = "txLevelExtract", .shape = STUB_CHANGING, .action = "LevelExtract", .wire = "SSSSSLLOOSSV",
     .exits = "012356789ab",
     .run = [](StubRequest &r) {
         // The twelve characters of wire give indexes 0 to 11: strings at 0-4, numbers at 5-8,
         // strings at 9-10 and the 'V' number at 11. The transaction takes them all, while the
         // exits string jumps from '3' to '5' to leave out index 4 and uses 'a' and 'b' for 10 and
         // 11. The masks at 7 and 8 are numbers here but octal text in the exits.
         return txLevelExtract(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.l(5), r.l(6), r.l(7), r.l(8), r.s(9),
                               r.s(10), r.l(11), msgBuff);
     }},
    {.transaction = "txLevelCommit", .shape = STUB_CHANGING, .action = "LevelCommit", .wire = "SS",
     .run = [](StubRequest &r) { return txLevelCommit(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txLevelCreate", .shape = STUB_CHANGING, .action = "LevelCreate", .wire = "SSS",
     .run = [](StubRequest &r) { return txLevelCreate(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txLevelDelete", .shape = STUB_CHANGING, .action = "LevelDelete", .wire = "SS",
     .run = [](StubRequest &r) { return txLevelDelete(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txLevelAssign", .shape = STUB_CHANGING, .action = "LevelAssign", .wire = "SSS",
     .run = [](StubRequest &r) { return txLevelAssign(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txLevelView", .shape = STUB_VIEW, .action = "LevelView", .wire = "SSL",
     .run = [](StubRequest &r) { return txLevelView(r.s(0), r.s(1), r.l(2), msgBuff); }},
    {.transaction = "txMemberCreate", .shape = STUB_CHANGING, .action = "MemberCreate", .wire = "SSS", .outs = "k",
     .run = [](StubRequest &r) { return txMemberCreate(r.s(0), r.s(1), r.s(2), r.out[0], msgBuff); }},
    {.transaction = "txMemberDelete", .shape = STUB_CHANGING, .action = "MemberDelete", .wire = "SSS", .outs = "k",
     .run = [](StubRequest &r) { return txMemberDelete(r.s(0), r.s(1), r.s(2), r.out[0], msgBuff); }},
    {.transaction = "txInit", .shape = STUB_SESSION_START, .wire = "SSL",
     .run = [](StubRequest &r) { return txInit(r.s(0), r.s(1), r.l(2), msgBuff); }},
    // The configurable-field flags go to no exit.
    {.transaction = "txUserCreate", .shape = STUB_CHANGING, .action = "UserCreate", .wire = "SSSSSSS",
     .exits = "012346",
     .run = [](StubRequest &r) {
         // All seven strings reach the transaction, but the exits string "012346" has no '5'. The
         // argument of index 6 is therefore the sixth exit argument, so exit positions and wire
         // indexes part from there on.
         return txUserCreate(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5), r.s(6), msgBuff);
     }},
    {.transaction = "txUserConfig", .shape = STUB_LISTING, .wire = "L",
     .run = [](StubRequest &r) { return txUserConfig(r.l(0), msgBuff); }},
    {.transaction = "txUserDelete", .shape = STUB_CHANGING, .action = "UserDelete", .wire = "S",
     .run = [](StubRequest &r) { return txUserDelete(r.s(0), msgBuff); }},
    {.transaction = "txUserModify", .shape = STUB_CHANGING, .action = "UserModify", .wire = "SSSSSSSS",
     .exits = "0123457",
     .run = [](StubRequest &r) {
         // Here the argument kept from the exits is index 6, not 5 as in txUserCreate: "0123457"
         // hands over seven of the eight strings, and index 7 becomes the seventh exit argument.
         return txUserModify(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5), r.s(6), r.s(7), msgBuff);
     }},
    {.transaction = "txUserRecreate", .shape = STUB_CHANGING, .action = "UserRecreate", .wire = "S",
     .run = [](StubRequest &r) { return txUserRecreate(r.s(0), msgBuff); }},
    {.transaction = "txUserView", .shape = STUB_VIEW, .action = "UserView", .wire = "SL",
     .run = [](StubRequest &r) { return txUserView(r.s(0), r.l(1), msgBuff); }},
    {.transaction = "txCompCreate", .shape = STUB_CHANGING, .action = "CompCreate", .wire = "SSSSS",
     .run = [](StubRequest &r) { return txCompCreate(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), msgBuff); }},
    {.transaction = "txCompDelete", .shape = STUB_CHANGING, .action = "CompDelete", .wire = "S",
     .run = [](StubRequest &r) { return txCompDelete(r.s(0), msgBuff); }},
    {.transaction = "txCompModify", .shape = STUB_CHANGING, .action = "CompModify", .wire = "SSSSS",
     .run = [](StubRequest &r) { return txCompModify(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), msgBuff); }},
    {.transaction = "txCompRecreate", .shape = STUB_CHANGING, .action = "CompRecreate", .wire = "SS",
     .run = [](StubRequest &r) { return txCompRecreate(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txCompView", .shape = STUB_VIEW, .action = "CompView", .wire = "SL",
     .run = [](StubRequest &r) { return txCompView(r.s(0), r.l(1), msgBuff); }},
    {.transaction = "txHostCreate", .shape = STUB_CHANGING, .action = "HostCreate", .wire = "SS",
     .run = [](StubRequest &r) { return txHostCreate(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txHostDelete", .shape = STUB_CHANGING, .action = "HostDelete", .wire = "SS",
     .run = [](StubRequest &r) { return txHostDelete(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txReport", .shape = STUB_VIEW, .action = "Report", .wire = "SSL",
     .run = [](StubRequest &r) { return txReport(r.s(0), r.s(1), r.l(2), msgBuff); }},
    {.transaction = "txReportHelp", .shape = STUB_LISTING,
     .run = [](StubRequest &) { return txReportHelp(msgBuff); }},
    {.transaction = "txCompLink", .shape = STUB_CHANGING, .action = "CompLink", .wire = "SS",
     .run = [](StubRequest &r) { return txCompLink(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txCompUnlink", .shape = STUB_CHANGING, .action = "CompUnlink", .wire = "SS",
     .run = [](StubRequest &r) { return txCompUnlink(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txReleaseCreate", .shape = STUB_CHANGING, .action = "ReleaseCreate", .wire = "SSSSSSSS",
     .run = [](StubRequest &r) {
         // With exits left NULL, all eight strings go to the user exits in wire order. A string
         // that is empty on the wire is NULL in r.s, so the transaction has to tell NULL from text
         // for each of them.
         return txReleaseCreate(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5), r.s(6), r.s(7), msgBuff);
     }},
    {.transaction = "txReleaseDelete", .shape = STUB_CHANGING, .action = "ReleaseDelete", .wire = "S",
     .run = [](StubRequest &r) { return txReleaseDelete(r.s(0), msgBuff); }},
    {.transaction = "txReleaseRecreate", .shape = STUB_CHANGING, .action = "ReleaseRecreate", .wire = "SSSS",
     .run = [](StubRequest &r) { return txReleaseRecreate(r.s(0), r.s(1), r.s(2), r.s(3), msgBuff); }},
    {.transaction = "txReleaseModify", .shape = STUB_CHANGING, .action = "ReleaseModify", .wire = "SSSSSSSSS",
     .run = [](StubRequest &r) {
         // Nine strings, indexes 0 to 8, one more than txReleaseCreate takes. The two calls do not
         // share a layout, so a change to one argument list does not carry over to the other.
         return txReleaseModify(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5), r.s(6), r.s(7), r.s(8), msgBuff);
     }},
    {.transaction = "txReleaseView", .shape = STUB_VIEW, .action = "ReleaseView", .wire = "SL",
     .run = [](StubRequest &r) { return txReleaseView(r.s(0), r.l(1), msgBuff); }},
    {.transaction = "txLevelComplete", .shape = STUB_CHANGING, .action = "LevelComplete", .wire = "SS",
     .run = [](StubRequest &r) { return txLevelComplete(r.s(0), r.s(1), msgBuff); }},
    // release, root, node, no-keywords, committed, date, file mask, directory
    // mask, user id, group id, carriage return (2209).
    {.transaction = "txReleaseExtract", .shape = STUB_CHANGING, .action = "ReleaseExtract", .wire = "SSSLLSOOSSV",
     .run = [](StubRequest &r) {
         // Strings and numbers alternate here: strings at 0-2, numbers at 3-4, the date as a
         // string at 5, the masks at 6-7, strings at 8-9 and the 'V' number at 10. There is no
         // spare string as in txLevelExtract, so the masks sit one index lower than there. No
         // exits string is set, so the exits get all eleven arguments.
         return txReleaseExtract(r.s(0), r.s(1), r.s(2), r.l(3), r.l(4), r.s(5), r.l(6), r.l(7), r.s(8), r.s(9),
                                 r.l(10), msgBuff);
     }},
    // The exits get the session's track list in place of the track count.
    {.transaction = "txReleaseLink", .shape = STUB_CHANGING, .action = "ReleaseLink", .wire = "SSLSL",
     .exits = "0123#",
     .run = [](StubRequest &r) { return txReleaseLink(r.s(0), r.s(1), r.l(2), r.s(3), r.l(4), msgBuff); }},
    {.transaction = "txLevelModify", .shape = STUB_CHANGING, .action = "LevelModify", .wire = "SSSS",
     .run = [](StubRequest &r) { return txLevelModify(r.s(0), r.s(1), r.s(2), r.s(3), msgBuff); }},
    {.transaction = "txLevelCheck", .shape = STUB_CHANGING, .action = "LevelCheck", .wire = "SSL",
     .run = [](StubRequest &r) { return txLevelCheck(r.s(0), r.s(1), r.l(2), msgBuff); }},
    {.transaction = "txReportTest", .shape = STUB_REPORT_TEST,
     .run = [](StubRequest &) { return txReportTest(msgBuff); }},
    {.transaction = "txAccessRestrict", .shape = STUB_CHANGING, .action = "AccessRestrict", .wire = "SSS",
     .run = [](StubRequest &r) { return txAccessRestrict(r.s(0), r.s(1), r.s(2), msgBuff); }},
};

// The description of transaction tx; a name that is not in specs does not
// compile.
consteval const StubSpec &spec(std::string_view tx) {
    // The search runs in the compiler, so the length of the table costs nothing per request. The
    // first match wins: a second entry with the same transaction name would never be found.
    // Returning a reference is allowed in a constant expression because specs has static storage.
    for (const StubSpec &s : specs) {
        // The comparison is by content, as the C string converts to a string_view. It works during
        // compilation, where strcmp is not usable in standard C++; svStubSpec makes the same kind
        // of match at run time with strcmp.
        if (tx == s.transaction) return s;
    }
    // This is never thrown at run time. Reaching a throw stops the call from being a constant
    // expression, which a consteval function must be, so spec("txAccessCreat") is a compile error
    // at the stub that wrote it.
    throw "no description of this call";
}

}  // namespace

// The array itself is local to this source file, so this pointer is how svStubSpec reaches it. A
// const object at namespace scope has internal linkage by default; the extern declaration in
// stubs.h makes this one visible to other files, so that include must stay.
const StubSpec *const svAdminSpecs = specs;
// The pointer above carries no length, so the count goes with it. It is taken from the array and
// follows when an entry is added or removed; at present it is 42.
const int svAdminSpecCount = static_cast<int>(std::size(specs));

// The pattern of all stubs below: the description is settled during compilation, and at run time
// only svFrame is called. Its result is handed back unchanged, so 0 and 1 mean for the dispatcher
// what they mean for the frame.
int sv_txAccessCreate(int version) { return svFrame(spec("txAccessCreate"), version); }
int sv_txAccessDelete(int version) { return svFrame(spec("txAccessDelete"), version); }
int sv_txNotifyCreate(int version) { return svFrame(spec("txNotifyCreate"), version); }
int sv_txNotifyDelete(int version) { return svFrame(spec("txNotifyDelete"), version); }
// The version matters for the arguments of this call: its last wire item is of kind 'V', so with
// protocol 2100 the request has eleven items and r.l(11) is 0, and with 2209 it has twelve.
int sv_txLevelExtract(int version) { return svFrame(spec("txLevelExtract"), version); }
int sv_txLevelCommit(int version) { return svFrame(spec("txLevelCommit"), version); }
int sv_txLevelCreate(int version) { return svFrame(spec("txLevelCreate"), version); }
int sv_txLevelDelete(int version) { return svFrame(spec("txLevelDelete"), version); }
int sv_txLevelAssign(int version) { return svFrame(spec("txLevelAssign"), version); }
// A view is not refused in maintenance mode, yet it has an action and so runs the user exits. The
// number at index 2 reaches the transaction as an int and the exits as decimal text.
int sv_txLevelView(int version) { return svFrame(spec("txLevelView"), version); }
// The outs string "k" gives the transaction a zero-filled buffer of 8 bytes in r.out[0], sent back
// as a string. The word written there can have at most 7 characters, so that the closing zero
// remains.
int sv_txMemberCreate(int version) { return svFrame(spec("txMemberCreate"), version); }
int sv_txMemberDelete(int version) { return svFrame(spec("txMemberDelete"), version); }
// The shape has no action and runs no exits, so this call cannot be stopped or observed by a user
// exit. stubReadsOnly counts it among the calls with a read transaction.
int sv_txInit(int version) { return svFrame(spec("txInit"), version); }
int sv_txUserCreate(int version) { return svFrame(spec("txUserCreate"), version); }
// Unlike txUserView, this call has no action and no exits, but its reply also has to end the
// streamed text first: stubEndsViewText is true for both shapes.
int sv_txUserConfig(int version) { return svFrame(spec("txUserConfig"), version); }
int sv_txUserDelete(int version) { return svFrame(spec("txUserDelete"), version); }
int sv_txUserModify(int version) { return svFrame(spec("txUserModify"), version); }
int sv_txUserRecreate(int version) { return svFrame(spec("txUserRecreate"), version); }
int sv_txUserView(int version) { return svFrame(spec("txUserView"), version); }
int sv_txCompCreate(int version) { return svFrame(spec("txCompCreate"), version); }
int sv_txCompDelete(int version) { return svFrame(spec("txCompDelete"), version); }
int sv_txCompModify(int version) { return svFrame(spec("txCompModify"), version); }
int sv_txCompRecreate(int version) { return svFrame(spec("txCompRecreate"), version); }
int sv_txCompView(int version) { return svFrame(spec("txCompView"), version); }
int sv_txHostCreate(int version) { return svFrame(spec("txHostCreate"), version); }
int sv_txHostDelete(int version) { return svFrame(spec("txHostDelete"), version); }
// The report has the view shape and therefore an action, "Report", and both exits. The two report
// calls below, txReportHelp and txReportTest, have shapes without them.
int sv_txReport(int version) { return svFrame(spec("txReport"), version); }
// The description leaves wire at its default "", so no argument is read and the run function
// ignores its request.
int sv_txReportHelp(int version) { return svFrame(spec("txReportHelp"), version); }
int sv_txCompLink(int version) { return svFrame(spec("txCompLink"), version); }
int sv_txCompUnlink(int version) { return svFrame(spec("txCompUnlink"), version); }
int sv_txReleaseCreate(int version) { return svFrame(spec("txReleaseCreate"), version); }
int sv_txReleaseDelete(int version) { return svFrame(spec("txReleaseDelete"), version); }
int sv_txReleaseRecreate(int version) { return svFrame(spec("txReleaseRecreate"), version); }
int sv_txReleaseModify(int version) { return svFrame(spec("txReleaseModify"), version); }
int sv_txReleaseView(int version) { return svFrame(spec("txReleaseView"), version); }
int sv_txLevelComplete(int version) { return svFrame(spec("txLevelComplete"), version); }
// The exits receive the trailing 'V' number too, as decimal text. With protocol 2100 they still
// get eleven arguments, the last one being 0.
int sv_txReleaseExtract(int version) { return svFrame(spec("txReleaseExtract"), version); }
// The wire string "SSLSL" puts numbers at 2 and 4. The transaction gets both as ints; the exits
// get indexes 0 to 3 and then, for '#', the track list text, so the number at index 4 is seen by
// the transaction alone.
int sv_txReleaseLink(int version) { return svFrame(spec("txReleaseLink"), version); }
int sv_txLevelModify(int version) { return svFrame(spec("txLevelModify"), version); }
// The shape is STUB_CHANGING, so this check is refused in maintenance mode and does not count as
// read-only in stubReadsOnly, as with the calls that alter a level.
int sv_txLevelCheck(int version) { return svFrame(spec("txLevelCheck"), version); }
// The reply is plain: stubEndsViewText is false for this shape, so no end of a streamed text comes
// before it, which sets it apart from txReportHelp.
int sv_txReportTest(int version) { return svFrame(spec("txReportTest"), version); }
int sv_txAccessRestrict(int version) { return svFrame(spec("txAccessRestrict"), version); }

// svInstallStubs hands this table to niInstall, which matches rows by name, so the order of the
// rows need not follow the call numbers. The name is an ordinary string and not checked by the
// compiler: a misspelt one shows up only as a result of 1 from the installation. A new call needs
// its entry in specs, its stub, its declaration in stubs.h and a row here.
const NiStub svAdminStubs[] = {
    {"txAccessCreate", sv_txAccessCreate},   {"txAccessDelete", sv_txAccessDelete},
    {"txNotifyCreate", sv_txNotifyCreate},   {"txNotifyDelete", sv_txNotifyDelete},
    {"txLevelExtract", sv_txLevelExtract},   {"txLevelCommit", sv_txLevelCommit},
    {"txLevelCreate", sv_txLevelCreate},     {"txLevelDelete", sv_txLevelDelete},
    {"txLevelAssign", sv_txLevelAssign},     {"txLevelView", sv_txLevelView},
    {"txMemberCreate", sv_txMemberCreate},   {"txMemberDelete", sv_txMemberDelete},
    {"txInit", sv_txInit},                   {"txUserCreate", sv_txUserCreate},
    {"txUserConfig", sv_txUserConfig},       {"txUserDelete", sv_txUserDelete},
    {"txUserModify", sv_txUserModify},       {"txUserRecreate", sv_txUserRecreate},
    {"txUserView", sv_txUserView},           {"txCompCreate", sv_txCompCreate},
    {"txCompDelete", sv_txCompDelete},       {"txCompModify", sv_txCompModify},
    {"txCompRecreate", sv_txCompRecreate},   {"txCompView", sv_txCompView},
    {"txHostCreate", sv_txHostCreate},       {"txHostDelete", sv_txHostDelete},
    {"txReport", sv_txReport},               {"txReportHelp", sv_txReportHelp},
    {"txCompLink", sv_txCompLink},           {"txCompUnlink", sv_txCompUnlink},
    {"txReleaseCreate", sv_txReleaseCreate}, {"txReleaseDelete", sv_txReleaseDelete},
    {"txReleaseRecreate", sv_txReleaseRecreate}, {"txReleaseModify", sv_txReleaseModify},
    {"txReleaseView", sv_txReleaseView},     {"txLevelComplete", sv_txLevelComplete},
    {"txReleaseExtract", sv_txReleaseExtract}, {"txReleaseLink", sv_txReleaseLink},
    {"txLevelModify", sv_txLevelModify},     {"txLevelCheck", sv_txLevelCheck},
    {"txReportTest", sv_txReportTest},       {"txAccessRestrict", sv_txAccessRestrict},
};
// Taken from the array, so a new row is installed without a change here. It should equal
// svAdminSpecCount, since each call has one description and one stub.
const int svAdminStubCount = static_cast<int>(std::size(svAdminStubs));
