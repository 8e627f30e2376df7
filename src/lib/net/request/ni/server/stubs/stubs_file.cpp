// stubs_file.cpp - the request stubs of the file, track and linkage calls.
//
// Each stub is its call's description and the frame (svframe.cpp); it runs
// in the worker and blocks and fails as the frame does.  Beyond the plain
// frame these calls have file uploads (add, check-in, migrate: the file is
// the second item on the wire and is received even in maintenance mode), a
// file named for the client to fetch after the reply (extract, check-out
// unless lock only), protocol-dependent special flags, the session's track
// list in the user-exit arguments, and an early rollback of a failed
// check-out or check-in, before its failure exit.
#include <iterator>
#include <string_view>

#include "stubframe.h"
#include "stubs.h"
#include "transactions.h"

namespace {

constexpr StateAction trackStates[] = {
    {"canceled", "TrackCancel"}, {"fix", "TrackFix"},           {"integrate", "TrackIntegrate"},
    {"commit", "TrackCommit"},   {"complete", "TrackComplete"}, {"test", "TrackTest"},
};

constexpr StubSpec specs[] = {
    {.transaction = "txTrackCreate", .shape = STUB_CHANGING, .action = "TrackCreate", .wire = "SSSS", .outs = "k",
     .run = [](StubRequest &r) { return txTrackCreate(r.s(0), r.s(1), r.s(2), r.s(3), r.out[0], msgBuff); }},
    {.transaction = "txTrackAssign", .shape = STUB_CHANGING, .action = "TrackAssign", .wire = "SSS", .outs = "k",
     .run = [](StubRequest &r) { return txTrackAssign(r.s(0), r.s(1), r.s(2), r.out[0], msgBuff); }},
    {.transaction = "txTrackChangeState", .shape = STUB_CHANGING, .wire = "SSS", .exits = "01", .outs = "k",
     .run = [](StubRequest &r) { return txTrackChangeState(r.s(0), r.s(1), r.s(2), r.out[0], msgBuff); },
     .states = trackStates, .stateCount = static_cast<int>(std::size(trackStates)), .stateArg = 2},
    {.transaction = "txTrackModify", .shape = STUB_CHANGING, .action = "TrackModify", .wire = "SSS", .outs = "k",
     .run = [](StubRequest &r) { return txTrackModify(r.s(0), r.s(1), r.s(2), r.out[0], msgBuff); }},
    {.transaction = "txTrackView", .shape = STUB_VIEW, .action = "TrackView", .wire = "SSL",
     .run = [](StubRequest &r) { return txTrackView(r.s(0), r.s(1), r.l(2), msgBuff); }},
    // path, file, release, component, binary, remarks, track count, special
    // (2209), file mode.  The transaction gets NULL for the older form of the
    // remarks; the exits get the track list in place of the track count and
    // no special flag.
    {.transaction = "txFileAdd", .shape = STUB_CHANGING, .action = "FileAdd", .wire = "SFSSLTLVS",
     .exits = "012345#8",
     .run = [](StubRequest &r) {
         return txFileAdd(r.s(0), r.s(1), r.s(2), r.s(3), r.l(4), r.s(5), nullptr, r.l(6), r.l(7), r.s(8), msgBuff);
     }},
    // path, release, force, track count, common.
    {.transaction = "txFileDelete", .shape = STUB_CHANGING, .action = "FileDelete", .wire = "SSLLL",
     .exits = "012#4",
     .run = [](StubRequest &r) { return txFileDelete(r.s(0), r.s(1), r.l(2), r.l(3), r.l(4), msgBuff); }},
    // index, release, defect or feature: builds the session's track list.
    {.transaction = "txFileTrackAdd", .shape = STUB_NO_ACTION, .wire = "LSS",
     .run = [](StubRequest &r) { return txFileTrackAdd(r.l(0), r.s(1), r.s(2), msgBuff); }},
    // path, release, keywords, version; the transaction and the exits get the
    // download file's name after the path.
    {.transaction = "txFileExtract", .shape = STUB_FILE_EXTRACT, .action = "FileExtract", .wire = "SSLS",
     .exits = "0@123", .outs = "m",
     .run = [](StubRequest &r) {
         return txFileExtract(r.s(0), r.download, r.s(1), r.l(2), r.s(3), r.out[0], msgBuff);
     },
     .steps = STEP_DOWNLOAD},
    // path, release, force, lock only; lock only takes the action FileLock and
    // names no download file.  The file mode is sent before the return code.
    {.transaction = "txFileCheckOut", .shape = STUB_CHANGING, .action = "FileCheckOut", .wire = "SSLL",
     .exits = "0@12", .outs = "m",
     .run = [](StubRequest &r) {
         return txFileCheckOut(r.s(0), r.download, r.s(1), r.l(2), r.l(3), r.out[0], msgBuff);
     },
     .lockArg = 3, .lockAction = "FileLock", .steps = STEP_DOWNLOAD | STEP_ROLLBACK_FIRST | STEP_OUT_FIRST},
    // path, file, release, force, remarks, track count, common, special (2209).
    {.transaction = "txFileCheckIn", .shape = STUB_CHANGING, .action = "FileCheckIn", .wire = "SFSLTLLV",
     .exits = "01234#6",
     .run = [](StubRequest &r) {
         return txFileCheckIn(r.s(0), r.s(1), r.s(2), r.l(3), r.s(4), nullptr, r.l(5), r.l(6), r.l(7), msgBuff);
     },
     .steps = STEP_ROLLBACK_FIRST},
    {.transaction = "txFileRecreate", .shape = STUB_CHANGING, .action = "FileRecreate", .wire = "SSLLL",
     .exits = "012#4",
     .run = [](StubRequest &r) { return txFileRecreate(r.s(0), r.s(1), r.l(2), r.l(3), r.l(4), msgBuff); }},
    {.transaction = "txFileUndo", .shape = STUB_CHANGING, .action = "FileUndo", .wire = "SSLLL", .exits = "012#4",
     .run = [](StubRequest &r) { return txFileUndo(r.s(0), r.s(1), r.l(2), r.l(3), r.l(4), msgBuff); }},
    {.transaction = "txFileUnlock", .shape = STUB_CHANGING, .action = "FileUnlock", .wire = "SS",
     .run = [](StubRequest &r) { return txFileUnlock(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txFileView", .shape = STUB_VIEW, .action = "FileView", .wire = "SSL",
     .run = [](StubRequest &r) { return txFileView(r.s(0), r.s(1), r.l(2), msgBuff); }},
    // path, release, target release, version, track count.
    {.transaction = "txFileLink", .shape = STUB_CHANGING, .action = "FileLink", .wire = "SSSSL", .exits = "0123#",
     .run = [](StubRequest &r) { return txFileLink(r.s(0), r.s(1), r.s(2), r.s(3), r.l(4), msgBuff); }},
    // path, release, new path, force, track count, common.
    {.transaction = "txFileRename", .shape = STUB_CHANGING, .action = "FileRename", .wire = "SSSLLL",
     .exits = "0123#5",
     .run = [](StubRequest &r) { return txFileRename(r.s(0), r.s(1), r.s(2), r.l(3), r.l(4), r.l(5), msgBuff); }},
    // release, primary, secondary; the kind words of both, the primary's first.
    {.transaction = "txLinkageCreate", .shape = STUB_CHANGING, .action = "LinkageCreate", .wire = "SSS",
     .outs = "kk",
     .run = [](StubRequest &r) {
         return txLinkageCreate(r.s(0), r.s(1), r.s(2), r.out[0], r.out[1], msgBuff);
     }},
    {.transaction = "txLinkageDelete", .shape = STUB_CHANGING, .action = "LinkageDelete", .wire = "SS", .outs = "k",
     .run = [](StubRequest &r) { return txLinkageDelete(r.s(0), r.s(1), r.out[0], msgBuff); }},
    {.transaction = "txFileDestroy", .shape = STUB_CHANGING, .action = "FileDestroy", .wire = "SS",
     .run = [](StubRequest &r) { return txFileDestroy(r.s(0), r.s(1), msgBuff); }},
    {.transaction = "txTrackCheck", .shape = STUB_CHANGING, .action = "TrackCheck", .wire = "SSS",
     .run = [](StubRequest &r) { return txTrackCheck(r.s(0), r.s(1), r.s(2), msgBuff); }},
    {.transaction = "txFileResolve", .shape = STUB_NO_ACTION, .wire = "SSL",
     .run = [](StubRequest &r) { return txFileResolve(r.s(0), r.s(1), r.l(2), msgBuff); }},
    // path, release, component, file mode, field flags, field values; the
    // field flags go to no exit.
    {.transaction = "txFileModify", .shape = STUB_CHANGING, .action = "FileModify", .wire = "SSSSSS",
     .exits = "01235",
     .run = [](StubRequest &r) { return txFileModify(r.s(0), r.s(1), r.s(2), r.s(3), r.s(4), r.s(5), msgBuff); }},
    {.transaction = "txFileConfig", .shape = STUB_LISTING, .wire = "L",
     .run = [](StubRequest &r) { return txFileConfig(r.l(0), msgBuff); }},
    // path, file (an archive), release, component, track count, SID, file
    // mode; the user exits are those of FileAdd.
    {.transaction = "txFileMigrate", .shape = STUB_CHANGING, .action = "FileAdd", .wire = "SFSSLSS",
     .exits = "0123#56",
     .run = [](StubRequest &r) {
         return txFileMigrate(r.s(0), r.s(1), r.s(2), r.s(3), r.l(4), r.s(5), r.s(6), msgBuff);
     }},
};

// The description of transaction tx; a name that is not in specs does not
// compile.
consteval const StubSpec &spec(std::string_view tx) {
    for (const StubSpec &s : specs) {
        if (tx == s.transaction) return s;
    }
    throw "no description of this call";
}

}  // namespace

const StubSpec *const svFileSpecs = specs;
const int svFileSpecCount = static_cast<int>(std::size(specs));

int sv_txTrackCreate(int version) { return svFrame(spec("txTrackCreate"), version); }
int sv_txTrackAssign(int version) { return svFrame(spec("txTrackAssign"), version); }
int sv_txTrackChangeState(int version) { return svFrame(spec("txTrackChangeState"), version); }
int sv_txTrackModify(int version) { return svFrame(spec("txTrackModify"), version); }
int sv_txTrackView(int version) { return svFrame(spec("txTrackView"), version); }
int sv_txFileAdd(int version) { return svFrame(spec("txFileAdd"), version); }
int sv_txFileDelete(int version) { return svFrame(spec("txFileDelete"), version); }
int sv_txFileTrackAdd(int version) { return svFrame(spec("txFileTrackAdd"), version); }
int sv_txFileExtract(int version) { return svFrame(spec("txFileExtract"), version); }
int sv_txFileCheckOut(int version) { return svFrame(spec("txFileCheckOut"), version); }
int sv_txFileCheckIn(int version) { return svFrame(spec("txFileCheckIn"), version); }
int sv_txFileRecreate(int version) { return svFrame(spec("txFileRecreate"), version); }
int sv_txFileUndo(int version) { return svFrame(spec("txFileUndo"), version); }
int sv_txFileUnlock(int version) { return svFrame(spec("txFileUnlock"), version); }
int sv_txFileView(int version) { return svFrame(spec("txFileView"), version); }
int sv_txFileLink(int version) { return svFrame(spec("txFileLink"), version); }
int sv_txFileRename(int version) { return svFrame(spec("txFileRename"), version); }
int sv_txLinkageCreate(int version) { return svFrame(spec("txLinkageCreate"), version); }
int sv_txLinkageDelete(int version) { return svFrame(spec("txLinkageDelete"), version); }
int sv_txFileDestroy(int version) { return svFrame(spec("txFileDestroy"), version); }
int sv_txTrackCheck(int version) { return svFrame(spec("txTrackCheck"), version); }
int sv_txFileResolve(int version) { return svFrame(spec("txFileResolve"), version); }
int sv_txFileModify(int version) { return svFrame(spec("txFileModify"), version); }
int sv_txFileConfig(int version) { return svFrame(spec("txFileConfig"), version); }
int sv_txFileMigrate(int version) { return svFrame(spec("txFileMigrate"), version); }

const NiStub svFileStubs[] = {
    {"txTrackCreate", sv_txTrackCreate},     {"txTrackAssign", sv_txTrackAssign},
    {"txTrackChangeState", sv_txTrackChangeState}, {"txTrackModify", sv_txTrackModify},
    {"txTrackView", sv_txTrackView},         {"txFileAdd", sv_txFileAdd},
    {"txFileDelete", sv_txFileDelete},       {"txFileTrackAdd", sv_txFileTrackAdd},
    {"txFileExtract", sv_txFileExtract},     {"txFileCheckOut", sv_txFileCheckOut},
    {"txFileCheckIn", sv_txFileCheckIn},     {"txFileRecreate", sv_txFileRecreate},
    {"txFileUndo", sv_txFileUndo},           {"txFileUnlock", sv_txFileUnlock},
    {"txFileView", sv_txFileView},           {"txFileLink", sv_txFileLink},
    {"txFileRename", sv_txFileRename},       {"txLinkageCreate", sv_txLinkageCreate},
    {"txLinkageDelete", sv_txLinkageDelete}, {"txFileDestroy", sv_txFileDestroy},
    {"txTrackCheck", sv_txTrackCheck},       {"txFileResolve", sv_txFileResolve},
    {"txFileModify", sv_txFileModify},       {"txFileConfig", sv_txFileConfig},
    {"txFileMigrate", sv_txFileMigrate},
};
const int svFileStubCount = static_cast<int>(std::size(svFileStubs));
