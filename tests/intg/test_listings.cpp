// test_listings.cpp - softtavo's handlers over a real bus, run in a child
// process with the client started in the sandbox and the recording
// programs on PATH: directory listings and updates, the keyword and field
// refusals, a Check In dialog preset from the mapping and answered after
// its command, and the Set Context Mapping dialog.
#include "intgkit.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <algorithm>
#include <functional>

#include <Xm/ToggleB.h>

#include "actionkit.h"
#include "softtavo.h"
#include "wire.h"

namespace {

// The expansion is one statement with a scope of its own for why, so it can stand in the loops
// below that start a new bus for every case.
#define NEED_BUS(bus)                                          \
    do {                                                       \
        std::string why = (bus).start();                       \
        if (!why.empty()) TEST_CANNOT_RUN("tool bus: " + why); \
    } while (0)

// The mapped workstation directory of the tests and its release.
struct Place {
    std::string proj;  // box.work + "/proj", mapped to r1 / c1
};

// The test's own request, answered at once by serve(): the probe pings it
// first, so that no request goes out before the handlers' patterns are with
// the broker (it routes the frames of one peer in order, and the handlers'
// patterns go out before this one), and last, so that everything the client
// sent before its answer has reached the probe.
const char *const kServingClass = "TEST", *const kServingName = "SERVING";
// serve() allows three times this, 180 s, so that a single wait of the probe runs out while the
// client is still serving and its absence shows as a missing reply.
constexpr int kWaitMs = 60000;  // a bound on every wait for a state; never reached on a working run

// The handler of the test's request: a notify under its id.
void answerServing() {
    // The id belongs to the message being handled, so it is asked for inside the handler. Sending
    // the notice under it makes it the reply that the probe's ping waits for; the string is
    // released after the send.
    char *id = edl_message_id();
    edl_send_message(edl_Notify, kServingClass, kServingName, id, nullptr);
    edl_free_string(id);
}

// The probe's step that waits until serve() answers.
std::string servingStep() { return step({"ping", std::to_string(kWaitMs), kServingClass, kServingName}); }

// Milliseconds of the monotonic clock.
long monotonicMs() {
    // The monotonic clock does not jump when the time of day is set, so a deadline built on it
    // keeps its length. 2 s and 500,000,000 ns give 2500.
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Serves the bus in a child: the client in the sandbox, proj mapped to
// release r1 and component c1, the handlers registered, the test's request
// answered; after every pass each() runs; ends when the probe touches done
// (at most 180 s), then after() runs, still in the child (what each() saw
// lives only there).
void serve(GuiSandbox &box, const std::string &root, const std::string &proj,
           const std::function<void()> &each = nullptr, const std::function<void()> &after = nullptr,
           const std::function<void()> &before = nullptr) {
    std::string done = root + "/done";
    inChild([&] {
        // The sandbox and the display come first, because startClient() is meant to run inside
        // them.
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        encap_initialize();
        encap_notices_on();
        // The mapping sits in slot 4 and not in the first one. Tests rely on this: a new mapping
        // is expected in slot 0, and the test with all slots in use fills every slot but this.
        putUdbMapping(proj.c_str(), "r1", "c1", 4);
        // The hook runs before the client joins the bus, so what it prepares, such as more
        // mappings, is there before the first request can arrive.
        if (before) before();
        int argc = 1;
        char name[] = "softtavo";
        char *argv[] = {name, nullptr};
        edl_init(&argc, argv);
        ASSERT_EQ(edl_error(nullptr), 0);
        set_context_to_host();
        register_events();
        // This must stay after register_events(). Registered earlier, it could answer the probe's
        // ping while the handlers' own patterns were still missing, and the first request would
        // reach nobody.
        edl_add_event(edl_make_event(3, edl_make_message_pattern(edl_Request, kServingClass, kServingName, nullptr,
                                                                 nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                 nullptr),
                                     answerServing),
                      nullptr);
        for (long until = monotonicMs() + 3 * kWaitMs; monotonicMs() < until && access(done.c_str(), F_OK) != 0;) {
            // Bus and X events take turns because the work passes between them: a request opens a
            // dialog, and pressing that dialog sends the reply. The done file is looked for once
            // per pass.
            edl_poll(20);
            pump(20);
            if (each) each();
        }
        edl_finish();
        // The bus is already left here, so after() can check what was gathered but can no longer
        // exchange messages with the probe.
        if (after) after();
    });
}

// The probe's steps for requests in a row: each sent under its directory
// and file, then waited for: its reply, or, for one that is not answered,
// the file until that serve()'s each() makes once it has seen what it
// needs; done touched at the end.
struct Req {
    // The tests fill this by position: id, message name, directory, file, data values and, where
    // no reply is expected, the file to wait for.
    std::string id, name, dir, file;
    std::vector<std::string> data;
    std::string until = "";  // "" waits for the reply
};
std::string requestSteps(const std::string &root, const std::vector<Req> &reqs) {
    // The ping leads the steps and comes again at the end, before done is touched. Touching done
    // ends serve(), so nothing may follow it that still needs the client.
    std::string steps = servingStep();
    for (const Req &q : reqs) {
        std::vector<std::string> send = {"send", "Request", "CM", q.name, q.id};
        send.insert(send.end(), q.data.begin(), q.data.end());
        // Directory and file are set anew before every send, since they are the context the
        // message carries and would otherwise remain those of the previous request.
        steps += step({"dir", q.dir}) + step({"file", q.file}) + step(send);
        // Waiting for a reply that does not come would use up the full bound, so a request that
        // stays in its dialog names a file instead, which the test's each() touches.
        steps += q.until.empty() ? step({"wait", std::to_string(kWaitMs)})
                                 : step({"waitfile", q.until, std::to_string(kWaitMs)});
    }
    return steps + servingStep() + step({"touch", root + "/done"});
}

// Touches path (a sign to the probe).
void touch(const std::string &path) {
    // Calling it again on an existing file does no harm, which matters where each() touches the
    // same path on several passes.
    if (FILE *f = fopen(path.c_str(), "w")) fclose(f);
}

// The reply with the given id.
Received replyTo(const ProbeRun &run, const std::string &id) {
    // The first message with the id that is not itself a request counts. When there is none, the
    // result has an empty type and no data; tests compare the type with "" to show that a request
    // was not answered.
    for (const Received &r : run.received)
        if (r.id == id && r.type != "Request") return r;
    return Received();
}

// The recorded calls of one program.
std::vector<RecordedCall> callsOf(const GuiSandbox &box, const std::string &program) {
    std::vector<RecordedCall> out;
    // The order of the recording is kept, so tests can compare the calls of one program by index
    // with the order of their requests.
    for (const RecordedCall &c : box.calls())
        if (c.argv[0] == program) out.push_back(c);
    return out;
}

// A raw report line whose field 9 is the version and field 12 the path.
std::string rawLine(const std::string &path, const std::string &version = "1.1") {
    // rawLine("src/x", "1.7") gives eight filler fields, 1.7, two fillers, src/x and a last
    // filler. The fillers are all different, so a value taken from the wrong column shows in the
    // result.
    return "f1|f2|f3|f4|f5|f6|f7|f8|" + version + "|f10|f11|" + path + "|f13\n";
}

void writeFile(const std::string &path, const std::string &text, mode_t mode) {
    FILE *f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    // The mode given at creation would pass through the umask, and a file of mode 0444 must be
    // written before it becomes read-only, so the mode is set last.
    chmod(path.c_str(), mode);
}

// One list request and what it must give.
struct ListCase {
    // A refusal comes back as a single value in which the request's values and the error text are
    // joined by blanks; a successful listing gives three separate values. The size of reply
    // therefore also tells which form is expected.
    std::string id, dir, file;
    std::vector<std::string> data;
    std::string type;
    std::vector<std::string> reply;  // the last value compared by its beginning
    std::string where;               // of its Report command; "" when none runs
};

TEST(SofttavoListings, ListDirectoryShowsOrWritesTheFilesOfTheRelease) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    std::string proj = box.work + "/proj";
    mkdir(proj.c_str(), 0755);
    mkdir((proj + "/src").c_str(), 0755);
    // Every Report call prints the same two lines. The cases are therefore told apart by the
    // condition the command was given and not by its output.
    box.can("Report", "src/a.c  r1\nsrc/b.c  r1\n");
    // This part of the condition leaves out files below a further subdirectory. It belongs to the
    // CURRENT listing, the default; the RECURSIVE case l2 must come without it.
    const std::string direct = " and nuPathName not like 'src/%/%' escape '\\'";
    // In l3 the directory a_b%c'd holds characters with a meaning in the condition: _ and % get a
    // backslash, and the quote is doubled, which gives a\_b\%c''d. In l4 the mapped directory
    // itself is listed, so the prefix is empty and the pattern is just %. The e cases have no
    // condition because they must be refused before Report runs.
    const ListCase cases[] = {
        {"l1", proj + "/src", "*", {}, "Notify", {"-", "CURRENT", "-"},
         "nuPathName like 'src/%' escape '\\' and releaseName = 'r1' and nuDropDate is null" + direct +
             " order by nuPathName"},
        {"l2", proj, "src/*", {"out.txt", "RECURSIVE", "opts"}, "Notify", {"out.txt", "RECURSIVE", "opts"},
         "nuPathName like 'src/%' escape '\\' and releaseName = 'r1' and nuDropDate is null order by nuPathName"},
        {"l3", proj + "/a_b%c'd", "*", {"-", "-"}, "Notify", {"-", "CURRENT", "-"},
         "nuPathName like 'a\\_b\\%c''d/%' escape '\\' and releaseName = 'r1' and nuDropDate is null and "
         "nuPathName not like 'a\\_b\\%c''d/%/%' escape '\\' order by nuPathName"},
        {"l4", proj, "*", {"-", "-"}, "Notify", {"-", "CURRENT", "-"},
         "nuPathName like '%' escape '\\' and releaseName = 'r1' and nuDropDate is null and nuPathName not like "
         "'%/%' escape '\\' order by nuPathName"},
        {"e1", box.work + "/elsewhere", "*", {}, "Failure",
         {"- CURRENT - 2059-031 The context directory \"" + box.work + "/elsewhere\" is currently"}, ""},
        {"e2", proj, "*", {"-", "BOGUS"}, "Failure",
         {"- BOGUS - 2059-028 \"BOGUS\" is not a valid keyword for the \"VERSION-LIST-DIR\" message.\n"}, ""},
        {"e3", proj, "*", {"nodir/out.txt"}, "Failure", {"nodir/out.txt CURRENT - 2059-033 Cannot open"}, ""},
        {"e4", proj, "a.c", {}, "Failure", {"- CURRENT - 2059-032"}, ""},
    };
    std::vector<Req> reqs;
    // The requests go out one after another in the order of the cases, which lets the check below
    // match the recorded commands by position.
    for (const ListCase &c : cases) reqs.push_back({c.id, "VERSION-LIST-DIR", c.dir, c.file, c.data});
    ProbeProcess probe;
    probe.start(requestSteps(bus.root, reqs));
    std::string shown;
    serve(
        box, bus.root, proj,
        [&] {
            std::string t = infoText();
            // The first text shown is kept. It belongs to l1; l3 and l4 also list without a result
            // file and could replace it later.
            if (!t.empty() && shown.empty()) shown = t;
        },
        [&] { EXPECT_EQ(shown, "src/a.c  r1\nsrc/b.c  r1\n") << "the listing without a result file is shown"; });
    ProbeRun run = probe.finish();
    std::vector<RecordedCall> reports = callsOf(box, "Report");
    size_t next = 0;
    for (const ListCase &c : cases) {
        Received r = replyTo(run, c.id);
        EXPECT_EQ(r.type, c.type) << c.id;
        // The sizes are compared first, so the indexing below stays within both lists.
        ASSERT_EQ(r.data.size(), c.reply.size()) << c.id << ": " << testing::PrintToString(r.data);
        // All values but the last must match whole. A refusal has just one value, so this loop
        // does nothing for it and the comparison by beginning decides.
        for (size_t i = 0; i + 1 < r.data.size(); i++) EXPECT_EQ(r.data[i], c.reply[i]) << c.id;
        EXPECT_EQ(r.data.back().rfind(c.reply.back(), 0), 0u) << c.id << ": " << r.data.back();
        EXPECT_EQ(r.dir, c.dir) << c.id;
        // Cases without a condition do not advance next. For e1 to e4 it stays where it is, and
        // the final comparison with the number of recorded commands shows that none of them ran
        // one.
        if (c.where.empty()) continue;
        ASSERT_LT(next, reports.size()) << c.id << ": no Report command ran";
        EXPECT_EQ(reports[next].argv, (std::vector<std::string>{"Report", "-view", "fileView", "-where", c.where}))
            << c.id;
        next++;
    }
    EXPECT_EQ(next, reports.size()) << "a refused request ran a command";
    // The name out.txt was relative, and it ended up in the directory of the request, which for l2
    // is proj.
    EXPECT_EQ(fileText(proj + "/out.txt"), "src/a.c  r1\nsrc/b.c  r1\n");
    std::vector<Received> modified = run.named("FILE-MODIFIED");
    ASSERT_EQ(modified.size(), 1u) << "only the result file was written";
    EXPECT_EQ(modified[0].dir, proj);
    EXPECT_EQ(modified[0].file, "out.txt");
}

// A listing whose command fails leaves no result file behind: the name
// stays free.
TEST(SofttavoListings, AFailedListingLeavesNoResultFile) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    box.can("Report", "", "no database\n", 1);
    box.can("File", "", "no such file\n", 1);
    std::string proj = box.work + "/proj";
    mkdir(proj.c_str(), 0755);
    mkdir((proj + "/src").c_str(), 0755);
    ProbeProcess probe;
    // The two requests reach different programs: the listing runs Report and the history runs
    // File. Both are made to fail, so the removal of the result file is tested on both paths.
    probe.start(requestSteps(bus.root, {{"list", "VERSION-LIST-DIR", proj, "src/*", {"list.txt"}},
                                        {"history", "VERSION-SHOW-HISTORY", proj, "src/a.c", {"history.txt"}}}));
    serve(box, bus.root, proj);
    ProbeRun run = probe.finish();
    for (const char *id : {"list", "history"}) EXPECT_EQ(replyTo(run, id).type, "Failure") << id;
    EXPECT_EQ(callsOf(box, "Report").size(), 1u);
    EXPECT_EQ(callsOf(box, "File").size(), 1u);
    struct stat st;
    // lstat() must fail, which means that nothing at all has the name; with stat() a dangling link
    // would pass as absent.
    EXPECT_NE(lstat((proj + "/list.txt").c_str(), &st), 0) << "an empty result file was left";
    EXPECT_NE(lstat((proj + "/history.txt").c_str(), &st), 0) << "an empty result file was left";
}

// A result name that holds a symbolic link, a fifo or another user's file
// is refused before the listing runs: the link's target keeps its text,
// the fifo holds nothing up and stays, the other user's file stays his.
TEST(SofttavoListings, AResultNameOfALinkAFifoOrAnotherUsersFileIsRefused) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    box.can("Report", "src/a.c  r1\n");
    std::string proj = box.work + "/proj";
    mkdir(proj.c_str(), 0755);
    const std::string victim = box.work + "/victim";
    // The target lies outside the mapped directory and has known text, so any write through the
    // link would show.
    writeFile(victim, "keep me\n", 0644);
    ASSERT_EQ(symlink(victim.c_str(), (proj + "/link.txt").c_str()), 0);
    // Opening a fifo for writing normally blocks until somebody reads. A client that did so would
    // stop serving, and the requests after it would get no reply.
    ASSERT_EQ(mkfifo((proj + "/fifo.txt").c_str(), 0644), 0);
    writeFile(proj + "/theirs.txt", "theirs\n", 0666);
    // Mode 0666 lets everybody write, so the refusal can rest on the owner alone. Giving a file
    // away needs root; without it the assertion ends the test here.
    ASSERT_EQ(chown((proj + "/theirs.txt").c_str(), 65534, 65534), 0);
    std::vector<Req> reqs;
    // The file name also serves as the request's id, so the reply for each name can be looked up
    // directly.
    for (const char *name : {"link.txt", "fifo.txt", "theirs.txt"})
        reqs.push_back({name, "VERSION-LIST-DIR", proj, "src/*", {name, "RECURSIVE", "-"}});
    // A listing into a new name follows in the same run. It shows that the refusals did not stop
    // the handler, and it accounts for the single Report call expected below.
    reqs.push_back({"ok", "VERSION-LIST-DIR", proj, "src/*", {"new.txt", "RECURSIVE", "-"}});
    ProbeProcess probe;
    probe.start(requestSteps(bus.root, reqs));
    serve(box, bus.root, proj);
    ProbeRun run = probe.finish();
    for (const char *name : {"link.txt", "fifo.txt", "theirs.txt"}) {
        Received r = replyTo(run, name);
        EXPECT_EQ(r.type, "Failure") << name;
        ASSERT_FALSE(r.data.empty()) << name;
        EXPECT_NE(r.data.back().find("2059-033"), std::string::npos) << name << ": " << r.data.back();
    }
    EXPECT_EQ(replyTo(run, "ok").type, "Notify");
    EXPECT_EQ(callsOf(box, "Report").size(), 1u) << "only the listing into a new file ran";
    EXPECT_EQ(fileText(victim), "keep me\n");
    struct stat st;
    // lstat() looks at the link and not at its target, so a link that had been replaced by an
    // ordinary file would be noticed.
    ASSERT_EQ(lstat((proj + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((proj + "/fifo.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(fileText(proj + "/theirs.txt"), "theirs\n");
    EXPECT_EQ(fileText(proj + "/new.txt"), "src/a.c  r1\n");
    ASSERT_EQ(stat((proj + "/new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST(SofttavoListings, UpdateSkipsWritableFilesAndExtractsTheOthers) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    std::string proj = box.work + "/proj";
    mkdir(proj.c_str(), 0755);
    mkdir((proj + "/src").c_str(), 0755);
    // The mode decides the three cases: b.c is writable and must be skipped, c.c is read-only and
    // may be replaced, and a.c does not exist yet and is extracted.
    writeFile(proj + "/src/b.c", "changed\n", 0644);  // pending changes
    writeFile(proj + "/src/c.c", "old\n", 0444);      // an earlier extraction
    // Report is called in two forms with an answer for each: the listing and the look-up of a
    // version. The line with too few fields must be passed over without a notice or an extraction.
    // The look-up gives 1.7 for whatever file is asked, which is why both extracted files report
    // that version and not the 1.1 of the listing.
    box.can("Report.view", rawLine("src/a.c") + rawLine("src/b.c") + "short|line\n" + rawLine("src/c.c"));
    box.can("Report.raw", rawLine("src/x", "1.7"));
    ProbeProcess probe;
    probe.start(requestSteps(bus.root, {{"u1", "VERSION-UPDATE-DIR", proj + "/src", "*", {}}}));
    serve(box, bus.root, proj);
    ProbeRun run = probe.finish();

    std::vector<RecordedCall> files = callsOf(box, "File");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].argv,
              (std::vector<std::string>{"File", "-extract", "src/a.c", "-release", "r1", "-relative", proj}));
    EXPECT_EQ(files[1].argv,
              (std::vector<std::string>{"File", "-extract", "src/c.c", "-release", "r1", "-relative", proj}));
    std::vector<RecordedCall> reports = callsOf(box, "Report");
    ASSERT_EQ(reports.size(), 3u) << "one listing and one version look-up per extracted file";
    // The condition is at index 5, one further than in a directory listing, because -raw stands
    // before -view. This listing also has no order clause.
    EXPECT_EQ(reports[0].argv.at(5),
              "nuPathName like 'src/%' escape '\\' and releaseName = 'r1' and nuDropDate is null and "
              "nuPathName not like 'src/%/%' escape '\\'");
    EXPECT_EQ(reports[1].argv, (std::vector<std::string>{"Report", "-raw", "-view", "FileView", "-where",
                                                         "pathName = 'src/a.c' and releaseName = 'r1'"}));

    // The same text is expected twice: as the fourth value of the notice for b.c and again inside
    // the final reply.
    std::string skipped = "2059-040 The file \"" + proj + "/src/b.c\" was not overwritten.  The access permissions\n"
                          "         indicate changes are pending.\n";
    std::vector<Received> notices = run.named("VERSION-CHECK-OUT");
    ASSERT_EQ(notices.size(), 3u) << testing::PrintToString(run.lines);
    // A skipped file has "-" in place of a version, since no look-up was made for it, and its
    // notice is a Failure with the reason added.
    const std::vector<std::string> expect[3] = {{"1.7", "-", "CO"}, {"-", "-", "CO", skipped}, {"1.7", "-", "CO"}};
    const char *types[3] = {"Notify", "Failure", "Notify"}, *paths[3] = {"src/a.c", "src/b.c", "src/c.c"};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(notices[i].type, types[i]) << i;
        // The notices for the single files are announcements and not replies, so they carry no id;
        // the request's own id is used by the final reply alone.
        EXPECT_EQ(notices[i].id, "(none)") << i;
        EXPECT_EQ(notices[i].data, expect[i]) << i;
        // The request named proj/src, but the notices use the mapped directory with a path
        // relative to it: proj and src/a.c.
        EXPECT_EQ(notices[i].dir, proj) << i;
        EXPECT_EQ(notices[i].file, paths[i]) << i;
    }
    Received reply = replyTo(run, "u1");
    // One skipped file is enough to make the whole update a Failure, although the other two were
    // extracted.
    EXPECT_EQ(reply.type, "Failure");
    ASSERT_EQ(reply.data.size(), 3u);
    EXPECT_EQ(reply.data[0], "CURRENT");
    EXPECT_EQ(reply.data[1], "-");
    // The text is a heading followed by the collected errors, here just the one of b.c.
    EXPECT_EQ(reply.data[2], "2059-037 The following errors were encountered when processing\n         the "
                             "\"VERSION-UPDATE-DIR\" message.\n" + skipped);
    EXPECT_EQ(reply.dir, proj + "/src") << "the reply goes out under the message's context";
    EXPECT_EQ(reply.file, "*");
    EXPECT_EQ(fileText(proj + "/src/b.c"), "changed\n");
    std::vector<Received> modified = run.named("FILE-MODIFIED");
    // Only files that were really written are announced as modified, so b.c is missing.
    ASSERT_EQ(modified.size(), 2u);
    EXPECT_EQ(modified[0].file, "src/a.c");
    EXPECT_EQ(modified[1].file, "src/c.c");
}

// Paths with blanks go whole through the listing, the extraction and the
// version look-up of each extracted file.
TEST(SofttavoListings, UpdateTakesPathsWithBlanksWhole) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    // Blanks appear in the mapped directory, in the directory below it and in the file name, since
    // each of them reaches the commands by another way: as the -relative value, in the listing's
    // condition and as the file to extract.
    std::string proj = box.work + "/my proj";
    mkdir(proj.c_str(), 0755);
    mkdir((proj + "/my src").c_str(), 0755);
    box.can("Report.view", rawLine("my src/my file.c"));
    box.can("Report.raw", rawLine("my src/my file.c", "1.4"));
    ProbeProcess probe;
    probe.start(requestSteps(bus.root, {{"u1", "VERSION-UPDATE-DIR", proj + "/my src", "*", {}}}));
    serve(box, bus.root, proj);
    ProbeRun run = probe.finish();

    std::vector<RecordedCall> files = callsOf(box, "File");
    ASSERT_EQ(files.size(), 1u);
    // The arguments are compared one by one, so a command line split at blanks would fail here
    // with "my" and "src/my" as separate arguments.
    EXPECT_EQ(files[0].argv,
              (std::vector<std::string>{"File", "-extract", "my src/my file.c", "-release", "r1", "-relative", proj}));
    std::vector<RecordedCall> reports = callsOf(box, "Report");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].argv.at(5),
              "nuPathName like 'my src/%' escape '\\' and releaseName = 'r1' and nuDropDate is null and "
              "nuPathName not like 'my src/%/%' escape '\\'");
    // Inside the quotes of the condition the blanks stay as they are, with no escape added.
    EXPECT_EQ(reports[1].argv, (std::vector<std::string>{"Report", "-raw", "-view", "FileView", "-where",
                                                         "pathName = 'my src/my file.c' and releaseName = 'r1'"}));
    std::vector<Received> notices = run.named("VERSION-CHECK-OUT");
    ASSERT_EQ(notices.size(), 1u) << testing::PrintToString(run.lines);
    EXPECT_EQ(notices[0].type, "Notify");
    EXPECT_EQ(notices[0].data, (std::vector<std::string>{"1.4", "-", "CO"}));
    EXPECT_EQ(notices[0].file, "my src/my file.c");
    EXPECT_EQ(replyTo(run, "u1").type, "Notify");
}

TEST(SofttavoListings, AnUpdateWhoseReplyPassesTheBusBoundIsAnsweredCut) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    std::string proj = box.work + "/proj";
    mkdir(proj.c_str(), 0755);
    mkdir((proj + "/src").c_str(), 0755);
    // Every file holds pending changes: one error text each, together well
    // over what one message of the bus carries.
    const int files = 800;
    // The 200 characters make each error text longer than 300 characters, and 800 of them come to
    // more than 240,000. The file name, about 205 characters, still fits the usual limit of 255.
    const std::string stem = "src/" + std::string(200, 'n');
    std::string listing;
    for (int i = 0; i < files; i++) {
        writeFile(proj + "/" + stem + std::to_string(i) + ".c", "changed\n", 0644);
        listing += rawLine(stem + std::to_string(i) + ".c");
    }
    box.can("Report.view", listing);
    ProbeProcess probe;
    probe.start(requestSteps(bus.root, {{"u1", "VERSION-UPDATE-DIR", proj + "/src", "*", {}}}));
    serve(box, bus.root, proj);
    ProbeRun run = probe.finish();
    // Each notice is small by itself and must arrive whole; it is the collected reply that has to
    // be cut.
    EXPECT_EQ(run.named("VERSION-CHECK-OUT", "Failure").size(), (size_t)files);
    Received reply = replyTo(run, "u1");
    ASSERT_EQ(reply.type, "Failure") << "the update is not answered";
    ASSERT_EQ(reply.data.size(), 3u);
    const std::string &text = reply.data[2];
    EXPECT_EQ(text.rfind("2059-037 The following errors were encountered when processing", 0), 0u);
    const std::string note = "\n2059-112 The rest of this text is left out: the whole message\n         would be "
                             "longer than the tool bus carries.\n";
    // This guards the substr() below, whose start would wrap around if the text were shorter than
    // the note.
    ASSERT_GT(text.size(), note.size());
    EXPECT_EQ(text.substr(text.size() - note.size()), note) << "the cut is not said";
    // Up to 4096 bytes are allowed for the other fields and the encoding. A reply cut far below
    // the bound would lose errors that had room.
    EXPECT_GT(text.size(), TB_FRAME_MAX - 4096) << "the reply keeps what fits";
    // The cut takes the end of the text, so the error of the first file must still be there.
    EXPECT_NE(text.find(proj + "/" + stem + "0.c\" was not overwritten"), std::string::npos);
}

// One update run with canned programs and its final reply.
struct UpdateCase {
    // The output and the errors of the listing go to Report.view, and fileErr goes to File; what
    // merely labels a failing case. The reply is compared whole here and not by its beginning.
    std::string what, listOut, listErr, fileErr;
    std::vector<std::string> data;
    std::string type;
    std::vector<std::string> reply;
    size_t notices;
};

TEST(SofttavoListings, UpdateRepliesForEmptyFailedAndRecursiveListings) {
    NEED_XVFB();
    // The first case shows that a listing without files is a success that returns the request's
    // own values. A failed listing gives back the program's error as it is, while a failed
    // extraction gets the heading for collected errors before it.
    const UpdateCase cases[] = {
        {"empty listing", "", "", "", {"RECURSIVE", "opt"}, "Notify", {"RECURSIVE", "opt"}, 0},
        {"failed listing", "", "no database\n", "", {}, "Failure", {"CURRENT", "-", "no database\n"}, 0},
        {"failed extraction", rawLine("d/a.c"), "", "cannot extract\n", {}, "Failure",
         {"CURRENT", "-",
          "2059-037 The following errors were encountered when processing\n         the \"VERSION-UPDATE-DIR\" "
          "message.\ncannot extract\n"},
         1},
    };
    for (const UpdateCase &c : cases) {
        TestBus bus;
        NEED_BUS(bus);
        GuiSandbox box;
        std::string proj = box.work + "/proj";
        mkdir(proj.c_str(), 0755);
        box.can("Report.view", c.listOut, c.listErr);
        box.can("File", "", c.fileErr);
        ProbeProcess probe;
        probe.start(requestSteps(bus.root, {{"u", "VERSION-UPDATE-DIR", proj, "d/*", c.data}}));
        serve(box, bus.root, proj);
        ProbeRun run = probe.finish();
        Received reply = replyTo(run, "u");
        EXPECT_EQ(reply.type, c.type) << c.what;
        EXPECT_EQ(reply.data, c.reply) << c.what;
        std::vector<Received> notices = run.named("VERSION-CHECK-OUT");
        EXPECT_EQ(notices.size(), c.notices) << c.what;
        if (c.notices) {
            // No version is looked up after a failed extraction, so the first value stays "-" and
            // the error text comes last.
            EXPECT_EQ(notices[0].data, (std::vector<std::string>{"-", "-", "CO", "cannot extract\n"}));
        }
        EXPECT_TRUE(run.named("FILE-MODIFIED").empty()) << c.what;
    }
}

// One refused request.
struct RefusalCase {
    std::string id, name, file;
    std::vector<std::string> data;
    // The reply repeats the request's values with the missing ones filled in and then gives the
    // error, all in one value. LEVEL-EXTRACT with just "*", for example, starts with "* DELTA -
    // 2059-053".
    std::string reply;  // the beginning of the reply's text
};

TEST(SofttavoHandlers, MalformedRequestsAreRefusedInOrder) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    std::string proj = box.work + "/proj";
    mkdir(proj.c_str(), 0755);
    // The two lengths stand on either side of the limit: 16,000 characters are refused and 15,999
    // pass.
    std::string c15999(15999, 'x'), c16000(16000, 'x');
    const std::string lengthText = "2059-046 The length of the comments exceeds";
    // Several rows differ in one detail. In k2 an empty version counts as given and is refused,
    // although the reply shows it as "-". In k3 the keyword "-" becomes CO-LOCK, which then
    // conflicts with the version. In k5 the lower-case "co" is no keyword.
    const RefusalCase cases[] = {
        {"k1", "VERSION-CHECK-OUT", "a.c", {"1.2", "-", "LOCK"}, "1.2 - LOCK 2059-029 A version number is not "
                                                                 "allowed when the \"LOCK\" keyword is specified.\n"},
        {"k2", "VERSION-CHECK-OUT", "a.c", {"", "-", "LOCK"}, "- - LOCK 2059-029"},
        {"k3", "VERSION-CHECK-OUT", "a.c", {"1.2", "-", "-"}, "1.2 - CO-LOCK 2059-029"},
        {"k4", "VERSION-CHECK-OUT", "a.c", {"*", "-", "CO"}, "* - CO 2059-043"},
        {"k5", "VERSION-CHECK-OUT", "a.c", {"-", "-", "co"}, "- - co 2059-028 \"co\" is not a valid keyword"},
        {"k6", "VERSION-CHECK-IN", "a.c", {"-", "-", "KEEP"}, "- - KEEP 2059-028"},
        {"k7", "VERSION-CHECK-IN", "a.c", {"1.4", "-", "CO"}, "1.4 - CO 2059-043 A value of \"1.4\" in the revision"},
        {"k8", "VERSION-CHECK-IN", "a.c", {"1.4", "-", "KEEP", c16000}, "1.4 - KEEP " + lengthText},
        {"k9", "VERSION-CHECK-IN", "*", {"-", "-", "CANCEL"}, "- - CANCEL 2059-042"},
        {"n1", "VERSION-LINK", "a.c", {"*", "1.1"}, "* 1.1 - 2059-050 A value of \"*\" in the release field"},
        {"n2", "VERSION-LINK", "a.c", {"r2", "*"}, "r2 * - 2059-043"},
        {"n3", "VERSION-MODIFY-NAME", "a.c", {"*"}, "* - 2059-044"},
        {"n4", "VERSION-MODIFY-COMP", "a.c", {"*"}, "* - 2059-045"},
        {"n5", "VERSION-INITIALIZE", "a.c", {"-", c16000}, "- " + lengthText},
        {"n6", "VERSION-COMPARE-REVS", "a.c", {"1.1", "*"}, "1.1 * - - 2059-043"},
        {"n7", "VERSION-SHOW-HISTORY", "*", {}, "- - 2059-042"},
        {"d1", "RELEASE-EXTRACT", "*", {"LATEST"}, "LATEST - 2059-028"},
        {"d2", "LEVEL-EXTRACT", "a.c", {"*"}, "* DELTA - 2059-053"},
        {"d3", "LEVEL-EXTRACT", "*", {"l1", "HALF"}, "l1 HALF - 2059-028"},
        {"d4", "SET-MAPPING", "*", {"*", "c"}, "* c - 2059-050"},
        {"d5", "SET-MAPPING", "*", {"r", "*"}, "r * - 2059-045"},
        {"d6", "VERSION-FILES-LOCKED", "a.c", {}, "- - 2059-032"},
        {"d7", "VERSION-UPDATE-DIR", "*", {"ALL"}, "ALL - 2059-028"},
    };
    std::vector<Req> reqs;
    for (const RefusalCase &c : cases) reqs.push_back({c.id, c.name, proj, c.file, c.data});
    // A bad directory is reported before the keyword; a level of "*" first.
    reqs.push_back({"b1", "RELEASE-EXTRACT", "relative", "*", {"LATEST"}});
    // Both b requests hold two mistakes, so the number in the reply tells which check comes first.
    // LATEST alone gives 2059-028 in d1, but b1 must report its directory with 2059-041; b2 must
    // report the level with 2059-053 in spite of the same directory.
    reqs.push_back({"b2", "LEVEL-EXTRACT", "relative", "*", {"*"}});
    // Comments of 15,999 characters pass: the dialog opens, no reply yet.
    // The probe goes on once the dialog is open.
    std::string opened = bus.root + "/opened";
    // This request goes last and waits for a file and not for a reply, because its dialog stays
    // open until the run ends.
    reqs.push_back({"ok", "VERSION-CHECK-IN", proj, "a.c", {"-", "-", "CO", c15999}, opened});
    ProbeProcess probe;
    probe.start(requestSteps(bus.root, reqs));
    int dialogs = 0;
    serve(
        box, bus.root, proj,
        [&] {
            // The count starts again on each pass, so what after() sees is the state of the last
            // pass and not a sum. Prompts that hold no message are left out.
            dialogs = 0;
            if (xlumen.window[8])
                for (Widget w : findWidgets(xlumen.window[8], "prompt"))
                    if (dialogSoftMessage(w)) dialogs++;
            if (dialogs) touch(opened);
        },
        [&] { EXPECT_EQ(dialogs, 1); });
    ProbeRun run = probe.finish();
    for (const RefusalCase &c : cases) {
        Received r = replyTo(run, c.id);
        EXPECT_EQ(r.type, "Failure") << c.id;
        // A refusal is expected to carry exactly one value; without this check the access to
        // data[0] could run past an empty list.
        ASSERT_EQ(r.data.size(), 1u) << c.id;
        EXPECT_EQ(r.data[0].rfind(c.reply, 0), 0u) << c.id << ": " << r.data[0];
    }
    // at() throws when the reply is missing, since replyTo() then returns a message without data,
    // and the test fails with that instead of reading past the end.
    EXPECT_NE(replyTo(run, "b1").data.at(0).find("2059-041"), std::string::npos);
    EXPECT_NE(replyTo(run, "b2").data.at(0).find("2059-053"), std::string::npos);
    EXPECT_EQ(replyTo(run, "ok").type, "") << "a request of 15,999 characters waits in its dialog";
    EXPECT_TRUE(callsOf(box, "File").empty()) << "a refused request ran a command";
}

// A Check In request, its dialog preset from the mapping, OK pressed after
// change() has edited the dialog.
struct CheckInCase {
    // An empty change leaves the dialog as it was preset. An empty type means that nothing may be
    // sent, neither as a reply nor as an announcement.
    std::string what, fileErr;
    std::function<void(DialogRec *)> change;
    std::string type, id;
    std::vector<std::string> reply;
    size_t errorBoxes;
};

TEST(SofttavoDialogs, CheckInIsPresetFromTheMappingAndAnsweredAfterItsCommand) {
    NEED_XVFB();
    // The file in the dialog decides where the result goes. If it is still the request's file,
    // success and failure both go back under c1 and no box appears. With src/other.c a success is
    // announced without an id, and a failure stays with the user in an error box.
    const CheckInCase cases[] = {
        {"unchanged", "", nullptr, "Notify", "c1", {"1.7", "-", "CO", "fixed the bug"}, 0},
        {"failed", "lock held by ann\n", nullptr, "Failure", "c1", {"-", "-", "CO", "lock held by ann\n"}, 0},
        {"other file", "", [](DialogRec *d) { set_field_text(d, 0, "src/other.c"); }, "Notify", "(none)",
         {"1.7", "-", "CO", "fixed the bug"}, 0},
        {"other file failed", "no such file\n", [](DialogRec *d) { set_field_text(d, 0, "src/other.c"); }, "", "",
         {}, 1},
    };
    for (const CheckInCase &c : cases) {
        TestBus bus;
        NEED_BUS(bus);
        GuiSandbox box;
        std::string proj = box.work + "/proj";
        mkdir(proj.c_str(), 0755);
        // An empty error text lets File succeed; with a text the command counts as failed. The
        // look-up set on the next line supplies the 1.7 of the successful replies.
        box.can("File", "", c.fileErr);
        box.can("Report.raw", rawLine("src/a.c", "1.7"));
        ProbeProcess probe;
        // The probe goes on once OK has been pressed: not every case answers c1.
        std::string pressedFile = bus.root + "/pressed";
        // The comment arrives as three values, "fixed", "the" and "bug", and has to be joined with
        // blanks into "fixed the bug" in the dialog.
        probe.start(requestSteps(bus.root, {{"c1", "VERSION-CHECK-IN", proj + "/src", "a.c",
                                             {"-", "-", "-", "fixed", "the", "bug"}, pressedFile}}));
        std::vector<std::string> presets;
        size_t boxes = 0;
        bool pressed = false;
        auto each = [&] {
            // each() runs on every pass of serve(), so this flag makes sure the dialog is edited
            // and pressed just once.
            if (pressed || !xlumen.window[8]) return;
            for (Widget w : findWidgets(xlumen.window[8], "prompt")) {
                SoftMessage *held = dialogSoftMessage(w);
                // A prompt may be there without a message or with one already answered; one that
                // is still pending is what the test looks for.
                if (!held || !held->pending) continue;
                DialogRec *d = dialogRecord(w);
                for (int i = 0; i < d->fieldCount; i++) {
                    char *t = field_text(d, i);
                    // The text is copied into the vector before XtFree() releases the string that
                    // field_text() returned.
                    presets.push_back(t);
                    XtFree(t);
                }
                // The presets were read before this, so they show what the request filled in and
                // not the edit.
                if (c.change) c.change(d);
                pressed = true;
                pressDialog(w, XmNokCallback);
                // The pump gives an error box time to appear before the boxes are counted. The
                // probe is released after the count, so the run cannot end in between.
                pump(100);
                boxes = messageBoxes(w).size();
                touch(pressedFile);
                return;
            }
        };
        auto after = [&] {
            ASSERT_TRUE(pressed) << c.what << ": no dialog opened";
            // The checks below read up to index 5, so at least six fields must have been
            // collected.
            ASSERT_GE(presets.size(), 6u) << c.what;
            EXPECT_EQ(presets[0], "src/a.c") << c.what;
            EXPECT_EQ(presets[1], "r1") << c.what;
            EXPECT_EQ(presets[2], proj) << c.what;
            EXPECT_EQ(presets[5], "fixed the bug") << c.what;
            EXPECT_EQ(boxes, c.errorBoxes) << c.what << ": an error that went back is not also shown";
        };
        serve(box, bus.root, proj, each, after);
        ProbeRun run = probe.finish();
        std::vector<RecordedCall> files = callsOf(box, "File");
        ASSERT_EQ(files.size(), 1u) << c.what;
        // The comment reaches File on its standard input, with no place among the arguments
        // needed.
        EXPECT_EQ(files[0].input, "fixed the bug") << c.what;
        // For a case that sends nothing, Notify is only a filler here; the branch below looks for
        // both types itself.
        std::vector<Received> replies = run.named("VERSION-CHECK-IN", c.type.empty() ? "Notify" : c.type);
        if (c.type.empty()) {
            EXPECT_TRUE(run.named("VERSION-CHECK-IN", "Notify").empty()) << c.what;
            EXPECT_TRUE(run.named("VERSION-CHECK-IN", "Failure").empty()) << c.what;
        } else {
            ASSERT_EQ(replies.size(), 1u) << c.what;
            EXPECT_EQ(replies[0].id, c.id) << c.what;
            EXPECT_EQ(replies[0].data, c.reply) << c.what;
        }
        // A result for another file must not be mistaken for the answer: in those cases c1 gets no
        // reply at all.
        EXPECT_EQ(replyTo(run, "c1").type, c.id == "c1" ? c.type : "") << c.what;
        std::vector<Received> modified = run.named("FILE-MODIFIED");
        if (c.type == "Notify") {
            ASSERT_EQ(modified.size(), 1u) << c.what;
            EXPECT_EQ(modified[0].dir, proj) << c.what;
            // The path is relative to the mapped directory, and the cases that edit the dialog all
            // type the same other file.
            EXPECT_EQ(modified[0].file, c.change ? "src/other.c" : "src/a.c") << c.what;
        } else {
            EXPECT_TRUE(modified.empty()) << c.what;
        }
    }
}

// A comparison with the workstation file whose output file is that same
// file (by its name or through another name of it) is refused before
// anything runs: the file keeps its text and no side is extracted.
TEST(SofttavoDialogs, ACompareWhoseOutputIsTheWorkstationFileIsRefused) {
    NEED_XVFB();
    enum { WORKSTATION = 1, TOFILE = 5 };  // the dialog's toggles
    // The first name is the workstation file itself. The second is a hard link to it, which has a
    // different path but the same inode, so comparing names would not be enough to refuse it.
    for (const char *out : {"a.c", "hard.c"}) {
        SCOPED_TRACE(out);
        TestBus bus;
        NEED_BUS(bus);
        GuiSandbox box;
        std::string proj = box.work + "/proj", src = proj + "/src", local = src + "/a.c";
        mkdir(proj.c_str(), 0755);
        mkdir(src.c_str(), 0755);
        writeFile(local, "one\nmine\n", 0644);
        ASSERT_EQ(link(local.c_str(), (src + "/hard.c").c_str()), 0);
        // The canned server text differs from the workstation text in its second line, so an
        // overwritten file could not go unnoticed.
        box.can("File", "one\ntwo\n");
        ProbeProcess probe;
        probe.start(requestSteps(bus.root, {{"d1", "VERSION-COMPARE-REVS", src, "a.c", {"1.1", "-", out}}}));
        bool pressed = false;
        auto each = [&] {
            if (pressed || !xlumen.window[8]) return;
            for (Widget w : findWidgets(xlumen.window[8], "prompt")) {
                SoftMessage *held = dialogSoftMessage(w);
                if (!held || !held->pending) continue;
                DialogRec *d = dialogRecord(w);
                // The last argument makes the toggle's callbacks run as if it had been clicked, so
                // the dialog can react to the choice before OK is pressed.
                XmToggleButtonSetState(d->toggles[WORKSTATION], True, True);
                XmToggleButtonSetState(d->toggles[TOFILE], True, True);
                pressed = true;
                pressDialog(w, XmNokCallback);
                return;
            }
        };
        serve(box, bus.root, proj, each, [&] { EXPECT_TRUE(pressed) << "no dialog opened"; });
        ProbeRun run = probe.finish();
        Received d1 = replyTo(run, "d1");
        EXPECT_EQ(d1.type, "Failure");
        ASSERT_FALSE(d1.data.empty());
        // The expected text is built with the client's own message function from the path as
        // requested; for the second case that is the path of the link.
        EXPECT_EQ(d1.data.back(), tavoMessage(1927, (src + "/" + out).c_str(), ""));
        EXPECT_EQ(fileText(local), "one\nmine\n") << "the workstation file was written";
        // File would supply the server's side, so the absence of calls shows that the check comes
        // before the extraction.
        EXPECT_TRUE(callsOf(box, "File").empty()) << "a side was extracted";
    }
}

TEST(SofttavoDialogs, SetMappingIsWrittenToThePreferencesAndAnswered) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    std::string proj = box.work + "/proj", lib = box.work + "/my lib";  // a directory name with a blank
    mkdir(proj.c_str(), 0755);
    mkdir(lib.c_str(), 0755);
    ProbeProcess probe;
    probe.start(requestSteps(bus.root,
                             {{"m1", "SET-MAPPING", lib, "*", {"r2", "-"}}, {"m2", "SET-MAPPING", proj, "*", {"-", "-"}}}));
    std::vector<std::vector<std::string>> presets;
    std::vector<std::string> titles;
    size_t refusals = 0;
    auto each = [&] {
        if (!xlumen.window[8]) return;
        for (Widget w : findWidgets(xlumen.window[8], "prompt")) {
            SoftMessage *held = dialogSoftMessage(w);
            // Two requests follow each other here and there is no pressed flag. A dialog that was
            // answered is passed over because it is no longer pending or no longer managed, and
            // the second one is then found on a later pass.
            if (!held || !held->pending || !XtIsManaged(w)) continue;
            DialogRec *d = dialogRecord(w);
            std::vector<std::string> texts;
            // Field 0 is the release and field 1 the component.
            for (int i = 0; i < 2; i++) {
                char *t = field_text(d, i);
                texts.push_back(t);
                XtFree(t);
            }
            presets.push_back(texts);
            char *title = nullptr;
            // The title belongs to the shell around the prompt, which is its parent. The returned
            // pointer is copied into a string and not freed here.
            XtVaGetValues(XtParent(w), XmNtitle, &title, nullptr);
            titles.push_back(title ? title : "");
            // presets has just grown, so a size of 1 means the dialog of m1, and the other branch
            // handles m2.
            if (presets.size() == 1) {
                set_field_text(d, 1, "two words");
                pressDialog(w, XmNokCallback);  // refused in a box, the dialog stays
                pump(50);
                refusals = messageBoxes(w).size();
                // The leading blanks are on purpose: the reply and the preferences must hold
                // "comp2" without them.
                set_field_text(d, 1, "  comp2");
            } else {
                // Emptying both fields asks for the mapping to be removed. The reply then shows
                // "-" for both values, and the directory must be gone from the preferences.
                set_field_text(d, 0, "");
                set_field_text(d, 1, "");
            }
            pressDialog(w, XmNokCallback);
            pump(50);
            return;
        }
    };
    auto after = [&] {
        ASSERT_EQ(presets.size(), 2u);
        // A "-" in the request leaves the field empty for a directory without a mapping. For proj,
        // which is mapped, the same "-" takes the current value, as the next check shows.
        EXPECT_EQ(presets[0], (std::vector<std::string>{"r2", ""}));
        EXPECT_EQ(presets[1], (std::vector<std::string>{"r1", "c1"})) << "the current mapping is preset";
        EXPECT_GE(refusals, 1u) << "a release of two words is refused in a box";
        EXPECT_EQ(titles, (std::vector<std::string>{"Set Context Mapping", "Set Context Mapping"}));
        // Slot 0 is the first free one, as serve() put the mapping of proj into slot 4.
        EXPECT_STREQ(getUdbMappingPrefix(0), lib.c_str()) << "the directory is stored whole";
    };
    serve(box, bus.root, proj, each, after);
    ProbeRun run = probe.finish();
    Received m1 = replyTo(run, "m1"), m2 = replyTo(run, "m2");
    EXPECT_EQ(m1.type, "Notify");
    EXPECT_EQ(m1.data, (std::vector<std::string>{"r2", "comp2", "-"}));
    EXPECT_EQ(m2.type, "Notify");
    EXPECT_EQ(m2.data, (std::vector<std::string>{"-", "-", "-"}));
    std::string rc = box.readTavorc();
    // The line end after the path makes sure the directory was stored up to its last character,
    // blank included.
    EXPECT_NE(rc.find(lib + "\n"), std::string::npos) << rc;
    EXPECT_NE(rc.find("comp2"), std::string::npos) << rc;
    EXPECT_EQ(rc.find(proj + "\n"), std::string::npos) << "the emptied mapping is cleared: " << rc;
}

// Two Set Context Mapping dialogs open at once for two new directories:
// each answer goes to a slot of its own, whichever was free when the
// requests came, and both mappings are kept.
TEST(SofttavoDialogs, TwoOpenMappingDialogsKeepBothMappings) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    std::string proj = box.work + "/proj", a = box.work + "/A", b = box.work + "/B";
    for (const std::string &d : {proj, a, b}) mkdir(d.c_str(), 0755);
    std::string steps = servingStep();
    // Each row holds the id, the directory, the release and the component. requestSteps() cannot
    // be used: it would wait for the answer to m1 before sending m2, while the test presses
    // neither dialog until both are open.
    const std::vector<std::vector<std::string>> reqs = {{"m1", a, "rA", "cA"}, {"m2", b, "rB", "cB"}};
    for (const auto &q : reqs)
        steps += step({"dir", q[1]}) + step({"file", "*"}) +
                 step({"send", "Request", "CM", "SET-MAPPING", q[0], q[2], q[3]}) + step({"idle", "500"});
    // One wait is enough. Both dialogs are pressed in a single pass of serve(), so by the time the
    // ping is answered the second reply has been sent too.
    steps += step({"wait", std::to_string(kWaitMs)}) + servingStep() + step({"touch", bus.root + "/done"});
    ProbeProcess probe;
    probe.start(steps);
    bool pressed = false;
    auto each = [&] {
        if (pressed || !xlumen.window[8]) return;
        // The open dialogs are collected first and pressed afterwards. Pressing during the search
        // would answer the first before the second is known to be open, and the shared use of a
        // free slot would not be tested.
        std::vector<Widget> open;
        for (Widget w : findWidgets(xlumen.window[8], "prompt")) {
            SoftMessage *held = dialogSoftMessage(w);
            if (held && held->pending && XtIsManaged(w)) open.push_back(w);
        }
        if (open.size() < 2) return;
        pressed = true;
        // Neither dialog is edited: the request supplied release and component, and OK takes them
        // as they are.
        for (Widget w : open) {
            pressDialog(w, XmNokCallback);
            pump(50);
        }
    };
    auto after = [&] { EXPECT_TRUE(pressed) << "the two dialogs were never open together"; };
    serve(box, bus.root, proj, each, after);
    ProbeRun run = probe.finish();
    EXPECT_EQ(replyTo(run, "m1").data, (std::vector<std::string>{"rA", "cA", "-"}));
    EXPECT_EQ(replyTo(run, "m2").data, (std::vector<std::string>{"rB", "cB", "-"}));
    std::string rc = box.readTavorc();
    // If both dialogs had settled on the same free slot, the later answer would have replaced the
    // earlier directory here.
    EXPECT_NE(rc.find(a + "\n"), std::string::npos) << "the first mapping is lost: " << rc;
    EXPECT_NE(rc.find(b + "\n"), std::string::npos) << rc;
    EXPECT_NE(rc.find("rA"), std::string::npos) << rc;
    EXPECT_NE(rc.find("rB"), std::string::npos) << rc;
}

}  // namespace

namespace {

// One comparison request, its dialog pressed unchanged.
struct CompareCase {
    std::string what;
    // A missing or "-" second revision stands for the workstation file, and a third value sends
    // the result to a file.
    std::vector<std::string> data;  // revision 1, revision 2, result file
    // File prints the same text for every extraction, so two server versions always compare equal;
    // a difference has to come from workText, the content of the workstation file.
    std::string fileOut, fileErr, workText;
    std::string type;
    std::vector<std::string> reply;  // "@out" stands for the output file's path
    // The box with the identical notice belongs to a result shown on the screen. A comparison
    // written to a file reports IDENTICAL in its reply without a box, and announces the file as
    // modified.
    bool identicalBox, modified;
};

TEST(SofttavoDialogs, CompareRevisionsAnswersIdenticalOrDifferent) {
    NEED_XVFB();
    // The reply holds both revisions, the output file, a "-" and the result or error text. In the
    // third case the first revision is not given and comes back as 1.7, the version from the
    // look-up.
    const CompareCase cases[] = {
        {"two equal server versions", {"1.1", "1.2"}, "same\n", "", "", "Notify",
         {"1.1", "1.2", "-", "-", "IDENTICAL"}, true, false},
        {"a changed workstation file", {"1.1", "-"}, "old\n", "", "new\n", "Notify",
         {"1.1", "-", "-", "-", "DIFFERENT"}, false, false},
        {"to a file, the version looked up", {"-", "-", "diff.out"}, "same\n", "", "same\n", "Notify",
         {"1.7", "-", "@out", "-", "IDENTICAL"}, false, true},
        {"a failed extraction", {"1.1", "1.2"}, "", "no such version\n", "", "Failure",
         {"1.1", "1.2", "-", "-", "no such version\n"}, false, false},
        {"an output file that cannot be written", {"1.1", "1.2", "nodir/diff.out"}, "same\n", "", "", "Failure",
         {"1.1", "1.2", "@bad", "-", "@badtext"}, false, false},
        // A link planted at the output name: its target is never written.
        {"an output file that is a link", {"1.1", "1.2", "link.out"}, "same\n", "", "", "Failure",
         {"1.1", "1.2", "@bad", "-", "@badtext"}, false, false},
    };
    for (const CompareCase &c : cases) {
        TestBus bus;
        NEED_BUS(bus);
        GuiSandbox box;
        std::string proj = box.work + "/proj";
        mkdir(proj.c_str(), 0755);
        mkdir((proj + "/src").c_str(), 0755);
        writeFile(proj + "/src/a.c", c.workText, 0644);
        const std::string victim = box.work + "/victim";
        writeFile(victim, "keep me\n", 0644);
        // The link is made for every case, though just one names it as output; the check that its
        // target is unchanged therefore runs for all of them.
        symlink(victim.c_str(), (proj + "/src/link.out").c_str());
        box.can("File", c.fileOut, c.fileErr);
        box.can("Report.raw", rawLine("src/a.c", "1.7"));
        ProbeProcess probe;
        probe.start(requestSteps(bus.root, {{"d1", "VERSION-COMPARE-REVS", proj + "/src", "a.c", c.data}}));
        bool pressed = false, identical = false;
        auto each = [&] {
            if (pressed || !xlumen.window[8]) return;
            for (Widget w : findWidgets(xlumen.window[8], "prompt")) {
                SoftMessage *held = dialogSoftMessage(w);
                if (!held || !held->pending) continue;
                pressed = true;
                pressDialog(w, XmNokCallback);
                pump(100);
                // The search covers the whole window and not only the prompt, and stops mattering
                // once one matching box has been found.
                for (Widget b : messageBoxes(xlumen.window[8]))
                    if (boxText(b).find("The files are identical.") != std::string::npos) identical = true;
                return;
            }
        };
        serve(box, bus.root, proj, each, [&] {
            EXPECT_TRUE(pressed) << c.what;
            EXPECT_EQ(identical, c.identicalBox) << c.what;
        });
        ProbeRun run = probe.finish();
        std::string out = proj + "/src/diff.out";
        std::vector<std::string> expect = c.reply;
        // The last data value is an output name only in the @bad cases; in the others the path
        // built here is not used.
        std::string bad = proj + "/src/" + c.data.back();
        EXPECT_EQ(fileText(victim), "keep me\n") << c.what;
        for (std::string &v : expect) {
            if (v == "@out") v = out;
            if (v == "@bad") v = bad;
            if (v == "@badtext")
                v = "2059-033 Cannot open \"" + bad + "\" to write the results\n         of the "
                    "\"VERSION-COMPARE-REVS\" message.\n";
        }
        Received reply = replyTo(run, "d1");
        EXPECT_EQ(reply.type, c.type) << c.what;
        EXPECT_EQ(reply.data, expect) << c.what;
        std::vector<RecordedCall> files = callsOf(box, "File");
        // Position 2 of the reply is the output file. These cases end here, because the checks
        // below need at least one recorded File call.
        if (c.reply.at(2) == "@bad") {
            EXPECT_TRUE(files.empty()) << c.what << ": nothing is extracted for an output that cannot be written";
            continue;
        }
        ASSERT_GE(files.size(), 1u) << c.what;
        // Only the first five arguments are compared; the release and what follows it are left
        // open. The command must have that many for the range to be valid.
        EXPECT_EQ(std::vector<std::string>(files[0].argv.begin(), files[0].argv.begin() + 5),
                  (std::vector<std::string>{"File", "-stdout", "-extract", "src/a.c", "-release"}))
            << c.what;
        std::vector<Received> modified = run.named("FILE-MODIFIED");
        EXPECT_EQ(modified.size(), c.modified ? 1u : 0u) << c.what;
        if (c.modified && !modified.empty()) {
            // The announcement names the output file by its full path, unlike the relative paths
            // used for files of the release.
            EXPECT_EQ(modified[0].file, out) << c.what;
        }
    }
}

}  // namespace

namespace {

TEST(SofttavoDialogs, SetMappingWithAllSlotsInUseIsRefused) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    std::string proj = box.work + "/proj", other = box.work + "/other";
    mkdir(proj.c_str(), 0755);
    mkdir(other.c_str(), 0755);
    ProbeProcess probe;
    // The probe goes on once s2's dialog is open.
    std::string openedFile = bus.root + "/opened";
    // s1 is for a directory without a mapping and must be refused at once with a reply. s2 is for
    // proj, which already owns a slot, so it opens a dialog and the probe waits for the file.
    probe.start(requestSteps(bus.root, {{"s1", "SET-MAPPING", other, "*", {"r9", "c9"}},
                                        {"s2", "SET-MAPPING", proj, "*", {"r8", "-"}, openedFile}}));
    bool opened = false;
    serve(
        box, bus.root, proj,
        [&] {
            if (!xlumen.window[8]) return;
            // The dialog is recognized by the id of the message it holds. Once seen, opened stays
            // true, whatever later passes find.
            for (Widget w : findWidgets(xlumen.window[8], "prompt"))
                if (SoftMessage *m = dialogSoftMessage(w)) opened = opened || strcmp(m->messageId, "s2") == 0;
            if (opened) touch(openedFile);
        },
        [&] { EXPECT_TRUE(opened) << "the mapped directory keeps its own slot"; },
        [&] {
            // serve() runs this after it has mapped proj to slot 4, so that slot is left out and
            // all the others are filled. No free one remains for a new directory.
            for (int slot = 0; slot < MAPPING_SLOTS; slot++)
                if (slot != 4) putUdbMapping(("/m" + std::to_string(slot)).c_str(), "R", "C", slot);
        });
    ProbeRun run = probe.finish();
    Received s1 = replyTo(run, "s1");
    EXPECT_EQ(s1.type, "Failure");
    // The refusal is one value: the requested release and component, a "-" and the text, which
    // names the limit of 100.
    ASSERT_EQ(s1.data.size(), 1u);
    EXPECT_EQ(s1.data[0].rfind("r9 c9 - 2059-060 Cannot create a new mapping. The maximum number\n         of "
                               "context mappings, 100,",
                               0),
              0u)
        << s1.data[0];
    EXPECT_EQ(replyTo(run, "s2").type, "") << "waits in its dialog";
}

}  // namespace

namespace {

TEST(SofttavoDialogs, ReleaseExtractIsPresetAndAnsweredAfterTheReleaseCommand) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    std::string proj = box.work + "/proj";
    mkdir(proj.c_str(), 0755);
    ProbeProcess probe;
    probe.start(requestSteps(bus.root, {{"x1", "RELEASE-EXTRACT", proj, "*", {"COMMITTED"}}}));
    bool pressed = false;
    std::vector<std::string> fields;
    auto each = [&] {
        // This dialog belongs to window 14, not to window 8 as the file dialogs do.
        if (pressed || !xlumen.window[14]) return;
        for (Widget w : findWidgets(xlumen.window[14], "prompt")) {
            SoftMessage *held = dialogSoftMessage(w);
            if (!held || !held->pending) continue;
            DialogRec *d = dialogRecord(w);
            // Fields 0, 2 and 3 are the release, the host and the target directory. With the
            // message's host appended after the loop, fields holds them at 0, 1 and 2 and the host
            // to compare with at 3.
            for (int i : {0, 2, 3}) {
                char *t = field_text(d, i);
                fields.push_back(t);
                XtFree(t);
            }
            fields.push_back(held->host);
            pressed = true;
            pressDialog(w, XmNokCallback);
            pump(100);
            return;
        }
    };
    serve(box, bus.root, proj, each, [&] {
        // The assertion comes first because fields is empty when no dialog was found, and the
        // checks below index it.
        ASSERT_TRUE(pressed) << "no Extract Releases dialog";
        EXPECT_EQ(fields[0], "r1");
        EXPECT_EQ(fields[1], fields[3]) << "the message's host";
        EXPECT_EQ(fields[2], proj);
    });
    ProbeRun run = probe.finish();
    std::vector<RecordedCall> releases = callsOf(box, "Release");
    ASSERT_EQ(releases.size(), 1u);
    const std::vector<std::string> &a = releases[0].argv;
    // The keyword COMMITTED has to become the option -committed. The arguments are searched and
    // not compared whole, so their order is left open.
    EXPECT_NE(std::find(a.begin(), a.end(), "-committed"), a.end()) << testing::PrintToString(a);
    EXPECT_NE(std::find(a.begin(), a.end(), proj), a.end()) << testing::PrintToString(a);
    Received reply = replyTo(run, "x1");
    EXPECT_EQ(reply.type, "Notify");
    EXPECT_EQ(reply.data, (std::vector<std::string>{"COMMITTED", "-"}));
    std::vector<Received> modified = run.named("FILE-MODIFIED");
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].dir, proj);
    // An extraction of a release touches many files, so a single announcement with "*" stands for
    // all of them.
    EXPECT_EQ(modified[0].file, "*");
}

}  // namespace

namespace {

TEST(SofttavoDialogs, APrintedComparisonLeavesTheRequestPendingForTheNextOk) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    std::string proj = box.work + "/proj";
    mkdir(proj.c_str(), 0755);
    box.can("File", "same\n");
    ProbeProcess probe;
    probe.start(requestSteps(bus.root, {{"p1", "VERSION-COMPARE-REVS", proj, "a.c", {"1.1", "1.2"}}}));
    // 0 means that no dialog has been handled and 2 that both presses are done; both happen within
    // one pass.
    int stage = 0;
    bool pendingAfterPrint = false;
    auto each = [&] {
        if (stage == 2 || !xlumen.window[8]) return;
        for (Widget w : findWidgets(xlumen.window[8], "prompt")) {
            SoftMessage *held = dialogSoftMessage(w);
            if (!held || !held->pending) continue;
            DialogRec *d = dialogRecord(w);
            XmToggleButtonSetState(d->toggles[4], True, True);  // Printer
            pressDialog(w, XmNokCallback);
            pump(100);
            // Printing gives the requesting tool no result, so the message must still be pending.
            // Its state is read before the second press, which answers it.
            pendingAfterPrint = held->pending == 1;
            // The output is switched from the printer to the screen in the same dialog, so the
            // second OK repeats the comparison for the same request.
            XmToggleButtonSetState(d->toggles[3], True, True);  // Screen
            pressDialog(w, XmNokCallback);
            pump(100);
            stage = 2;
            return;
        }
    };
    serve(box, bus.root, proj, each, [&] {
        EXPECT_EQ(stage, 2) << "no dialog";
        EXPECT_TRUE(pendingAfterPrint);
    });
    ProbeRun run = probe.finish();
    std::vector<Received> replies = run.named("VERSION-COMPARE-REVS", "Notify");
    std::vector<Received> failures = run.named("VERSION-COMPARE-REVS", "Failure");
    EXPECT_TRUE(failures.empty());
    // Two comparisons ran but one reply is expected; a reply to the printed one as well would give
    // two.
    ASSERT_EQ(replies.size(), 1u) << "only the comparison on the screen answered";
    EXPECT_EQ(replies[0].id, "p1");
    EXPECT_EQ(replies[0].data, (std::vector<std::string>{"1.1", "1.2", "-", "-", "IDENTICAL"}));
}

}  // namespace

namespace {

// One LEVEL-EXTRACT request, its Extract Levels dialog pressed after
// change() has edited it (fields: 0 levels, 1 release, 2 host, 3 root).
struct LevelCase {
    std::string what;
    std::vector<std::string> data;  // level, keyword
    // Empty when the request gave "-" as the level, so that the user has to type one.
    std::string presetLevel;
    // The second parameter is the path of the other directory, which is not known while the table
    // is built because every case makes a sandbox of its own.
    std::function<void(DialogRec *, const std::string &other)> change;
    std::string levelErr;
    std::string type, id;              // of the LEVEL-EXTRACT sent; "" for none
    std::vector<std::string> reply;
    // The markers are resolved at the end of each case, when host name and directories are known;
    // a host without a marker is compared as it stands.
    std::string host, dir;             // context of that reply; "@msg" the message's host, "@other" the other place
    bool full;                         // the command carries -full
    size_t errorBoxes;
};

// This machine's name up to its first dot, the host of the bus's messages.
std::string shortHostName() {
    // The array starts zeroed and the call is given one byte less, so the name ends with a NUL
    // even if it was cut. A name such as "node7.lab" becomes "node7"; without a dot the whole name
    // is taken.
    char name[256] = "";
    gethostname(name, sizeof name - 1);
    return std::string(name, strcspn(name, "."));
}

TEST(SofttavoDialogs, LevelExtractIsPresetAndAnsweredAfterTheLevelCommand) {
    NEED_XVFB();
    auto setField = [](int field, const char *text) {
        // The field and the text pointer are captured by value, so the returned function works
        // after setField() has ended; the texts are literals and stay valid.
        return [=](DialogRec *d, const std::string &) { set_field_text(d, field, text); };
    };
    // Two levels typed in are reported as "*". A changed host or directory means that the
    // request's own place was not served: the result is then announced without an id under the new
    // place, and a failure there is shown in a box and not sent.
    const LevelCase cases[] = {
        {"delta by default", {"lv1"}, "lv1", nullptr, "", "Notify", "x1", {"lv1", "DELTA", "-"}, "@msg", "@proj",
         false, 0},
        {"full", {"lv1", "FULL"}, "lv1", nullptr, "", "Notify", "x1", {"lv1", "FULL", "-"}, "@msg", "@proj", true, 0},
        {"level typed in", {"-", "DELTA"}, "", setField(0, "lv2"), "", "Notify", "x1", {"lv2", "DELTA", "-"}, "@msg",
         "@proj", false, 0},
        {"two levels typed", {"lv1"}, "lv1", setField(0, "lv1 lv2"), "", "Notify", "x1", {"*", "DELTA", "-"}, "@msg",
         "@proj", false, 0},
        {"failed", {"lv1"}, "lv1", nullptr, "no such level\n", "Failure", "x1",
         {"lv1", "DELTA", "-", "no such level\n"}, "@msg", "@proj", false, 0},
        {"other host", {"lv1"}, "lv1", setField(2, "elsewhere"), "", "Notify", "(none)", {"lv1", "DELTA", "-"},
         "elsewhere", "@proj", false, 0},
        {"other host failed", {"lv1"}, "lv1", setField(2, "elsewhere"), "no host\n", "", "", {}, "", "", false, 1},
        {"other directory", {"lv1", "FULL"}, "lv1",
         [](DialogRec *d, const std::string &other) { set_field_text(d, 3, other.c_str()); }, "", "Notify", "(none)",
         {"lv1", "FULL", "-"}, "@msg", "@other", true, 0},
        {"other directory failed", {"lv1"}, "lv1",
         [](DialogRec *d, const std::string &other) { set_field_text(d, 3, other.c_str()); }, "cannot write\n", "",
         "", {}, "", "", false, 1},
    };
    for (const LevelCase &c : cases) {
        TestBus bus;
        NEED_BUS(bus);
        GuiSandbox box;
        std::string proj = box.work + "/proj", other = box.work + "/other";
        mkdir(proj.c_str(), 0755);
        mkdir(other.c_str(), 0755);
        // The recorder is linked under the name Level, so that the command finds it on the PATH
        // and its call is recorded.
        symlink(RECORDER_BIN, (box.bin + "/Level").c_str());
        box.can("Level", "", c.levelErr);
        ProbeProcess probe;
        // The probe waits for the dialog's press, then for what the command
        // sent (not every case answers x1), so a slow start of the client
        // cannot end the run first.
        std::vector<std::string> send = {"send", "Request", "CM", "LEVEL-EXTRACT", "x1"};
        send.insert(send.end(), c.data.begin(), c.data.end());
        std::string pressedFile = bus.root + "/pressed";
        // After the press the probe pings once more. The command's messages were sent before that
        // answer, so they have arrived when done is touched.
        probe.start(servingStep() + step({"dir", proj}) + step({"file", "*"}) + step(send) +
                    step({"waitfile", pressedFile, std::to_string(kWaitMs)}) + servingStep() +
                    step({"touch", bus.root + "/done"}));
        bool pressed = false;
        size_t boxes = 0;
        std::vector<std::string> fields;
        std::string messageHost;
        // It starts as true so that the check for a finished request cannot pass by default.
        bool pendingAfter = true;
        auto each = [&] {
            if (pressed || !xlumen.window[11]) return;
            for (Widget w : findWidgets(xlumen.window[11], "prompt")) {
                SoftMessage *held = dialogSoftMessage(w);
                if (!held || !held->pending) continue;
                DialogRec *d = dialogRecord(w);
                // The four fields are read before change() edits them; the check in the child
                // compares them with the level, the mapped release, the message's host and proj.
                for (int i = 0; i < 4; i++) {
                    char *t = field_text(d, i);
                    fields.push_back(t);
                    XtFree(t);
                }
                messageHost = held->host;
                if (c.change) c.change(d, other);
                pressed = true;
                pressDialog(w, XmNokCallback);
                pump(100);
                boxes = messageBoxes(xlumen.window[11]).size();
                pendingAfter = held->pending != 0;
                // The file is made after the press, the pump and the last look at the dialog,
                // since the probe may end the run soon after it appears.
                fclose(fopen(pressedFile.c_str(), "w"));
                return;
            }
        };
        // This check runs in the child, where fields and messageHost were filled; the variables of
        // the test process itself remain untouched.
        serve(box, bus.root, proj, each, [&] {
            ASSERT_TRUE(pressed) << c.what << ": no Extract Levels dialog";
            EXPECT_EQ(fields, (std::vector<std::string>{c.presetLevel, "r1", messageHost, proj})) << c.what;
            EXPECT_EQ(boxes, c.errorBoxes) << c.what << ": the error text is shown only when it did not go back";
            EXPECT_FALSE(pendingAfter) << c.what << ": the command finishes the request";
        });
        ProbeRun run = probe.finish();
        std::vector<RecordedCall> levels = callsOf(box, "Level");
        ASSERT_EQ(levels.size(), 1u) << c.what;
        const std::vector<std::string> &a = levels[0].argv;
        EXPECT_EQ(std::find(a.begin(), a.end(), "-full") != a.end(), c.full) << c.what << testing::PrintToString(a);
        std::vector<Received> sent = run.named("LEVEL-EXTRACT");
        // Requests with this name are taken out, so what remains is what the client sent, be it a
        // reply or an announcement.
        sent.erase(std::remove_if(sent.begin(), sent.end(), [](const Received &r) { return r.type == "Request"; }),
                   sent.end());
        std::vector<Received> modified = run.named("FILE-MODIFIED");
        if (c.type.empty()) {
            EXPECT_TRUE(sent.empty()) << c.what << ": a failure elsewhere is not sent";
            EXPECT_TRUE(modified.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].type, c.type) << c.what;
        EXPECT_EQ(sent[0].id, c.id) << c.what;
        EXPECT_EQ(sent[0].data, c.reply) << c.what;
        // The host is worked out again here because the value that each() saw stayed in the child
        // process.
        EXPECT_EQ(sent[0].host, c.host == "@msg" ? shortHostName() : c.host) << c.what;
        std::string dir = c.dir == "@other" ? other : proj;
        EXPECT_EQ(sent[0].dir, dir) << c.what;
        EXPECT_EQ(sent[0].file, "*") << c.what;
        // Only a successful extraction changes files. It is announced once with "*" for the
        // directory that was really used.
        if (c.type == "Notify") {
            ASSERT_EQ(modified.size(), 1u) << c.what;
            EXPECT_EQ(modified[0].dir, dir) << c.what;
            EXPECT_EQ(modified[0].file, "*") << c.what;
        } else {
            EXPECT_TRUE(modified.empty()) << c.what;
        }
    }
}

}  // namespace

namespace {

// One comparison request whose dialog the user pointed at another file
// (fields: 0 first path, 3 second path, 6 workstation file) before OK.
struct ChangedCompareCase {
    std::string what;
    std::vector<std::string> data;  // revision 1, revision 2, result file
    // Each pair is a field index and the text to type into it. The workstation path has a marker
    // because it depends on the sandbox.
    std::vector<std::pair<int, std::string>> fields;  // "@b" stands for the workstation path of src/b.c
    std::string fileErr;
    std::string type;                 // of the announcement; "" when nothing is sent
    std::vector<std::string> reply;   // "@out" stands for the output file's path
    bool pendingAfter, errorShown;
};

TEST(SofttavoDialogs, ACompareOfAnotherFirstFileIsAnnouncedOrLeavesTheRequestPending) {
    NEED_XVFB();
    // With only the first side changed, two different files are compared: that neither answers the
    // request nor says anything about one file, so nothing is sent and the request stays pending.
    // With both sides changed it is a comparison of another file, which is announced and finishes
    // the request; if it fails, the error is shown and not sent.
    const ChangedCompareCase cases[] = {
        {"server, only the first side changed", {"1.1", "1.2"}, {{0, "src/b.c"}}, "", "", {}, true, false},
        {"server, both sides changed", {"1.1", "1.2"}, {{0, "src/b.c"}, {3, "src/b.c"}}, "", "Notify",
         {"1.1", "1.2", "-", "-", "IDENTICAL"}, false, false},
        {"server, both sides changed, extraction failed", {"1.1", "1.2"}, {{0, "src/b.c"}, {3, "src/b.c"}},
         "no such version\n", "", {}, false, true},
        {"to a file, both sides changed", {"1.1", "1.2", "diff.out"}, {{0, "src/b.c"}, {3, "src/b.c"}}, "", "Notify",
         {"1.1", "1.2", "@out", "-", "IDENTICAL"}, false, false},
        {"workstation, only the first side changed", {"1.1", "-"}, {{0, "src/b.c"}}, "", "", {}, true, false},
        {"workstation, both sides changed", {"1.1", "-"}, {{0, "src/b.c"}, {6, "@b"}}, "", "Notify",
         {"1.1", "-", "-", "-", "DIFFERENT"}, false, false},
    };
    for (const ChangedCompareCase &c : cases) {
        TestBus bus;
        NEED_BUS(bus);
        GuiSandbox box;
        std::string proj = box.work + "/proj";
        mkdir(proj.c_str(), 0755);
        mkdir((proj + "/src").c_str(), 0755);
        writeFile(proj + "/src/a.c", "same\n", 0644);
        writeFile(proj + "/src/b.c", "changed\n", 0644);
        // The server's text equals a.c but not b.c, so a workstation comparison that still used
        // the old file would wrongly give IDENTICAL where DIFFERENT is expected.
        box.can("File", "same\n", c.fileErr);
        box.can("Report.raw", rawLine("src/a.c", "1.7"));
        ProbeProcess probe;
        // d1 itself is never answered: the probe goes on once OK has been pressed.
        std::string pressedFile = bus.root + "/pressed";
        probe.start(
            requestSteps(bus.root, {{"d1", "VERSION-COMPARE-REVS", proj + "/src", "a.c", c.data, pressedFile}}));
        bool pressed = false, pendingAfter = false, errorShown = false;
        auto each = [&] {
            if (pressed || !xlumen.window[8]) return;
            for (Widget w : findWidgets(xlumen.window[8], "prompt")) {
                SoftMessage *held = dialogSoftMessage(w);
                if (!held || !held->pending) continue;
                DialogRec *d = dialogRecord(w);
                for (const auto &f : c.fields)
                    set_field_text(d, f.first, f.second == "@b" ? (proj + "/src/b.c").c_str() : f.second.c_str());
                pressed = true;
                pressDialog(w, XmNokCallback);
                pump(100);
                // The request's state is read in the same pass, before the probe is released and
                // can end the run.
                pendingAfter = held->pending != 0;
                for (Widget b : messageBoxes(xlumen.window[8]))
                    if (boxText(b).find("no such version") != std::string::npos) errorShown = true;
                touch(pressedFile);
                return;
            }
        };
        serve(box, bus.root, proj, each, [&] {
            ASSERT_TRUE(pressed) << c.what << ": no dialog";
            EXPECT_EQ(pendingAfter, c.pendingAfter) << c.what;
            EXPECT_EQ(errorShown, c.errorShown) << c.what << ": an error that was not sent back is shown";
        });
        ProbeRun run = probe.finish();
        std::vector<RecordedCall> files = callsOf(box, "File");
        ASSERT_GE(files.size(), 1u) << c.what;
        // Index 3 is the path after File, -stdout and -extract.
        EXPECT_EQ(files[0].argv.at(3), "src/b.c") << c.what << ": the first side extracted is the one typed";
        // Neither outcome may use the id d1: an announcement goes out without an id, and a pending
        // request has not been answered.
        EXPECT_EQ(replyTo(run, "d1").type, "") << c.what << ": the request itself is not answered";
        std::vector<Received> sent = run.named("VERSION-COMPARE-REVS");
        sent.erase(std::remove_if(sent.begin(), sent.end(), [](const Received &r) { return r.type == "Request"; }),
                   sent.end());
        std::string out = proj + "/src/diff.out";
        std::vector<Received> modified = run.named("FILE-MODIFIED");
        if (c.type.empty()) {
            EXPECT_TRUE(sent.empty()) << c.what;
            EXPECT_TRUE(modified.empty()) << c.what;
            continue;
        }
        std::vector<std::string> expect = c.reply;
        for (std::string &v : expect)
            if (v == "@out") v = out;
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0].type, c.type) << c.what;
        EXPECT_EQ(sent[0].id, "(none)") << c.what;
        EXPECT_EQ(sent[0].data, expect) << c.what;
        // The request came from proj/src with the file a.c, but the announcement is made with proj
        // and the path src/b.c relative to it.
        EXPECT_EQ(sent[0].dir, proj) << c.what << ": announced under the mapped directory";
        EXPECT_EQ(sent[0].file, "src/b.c") << c.what;
        // A third data value is the name of an output file, and one announcement of a modified
        // file is then expected.
        bool toFile = c.data.size() > 2;
        ASSERT_EQ(modified.size(), toFile ? 1u : 0u) << c.what;
        if (toFile) {
            EXPECT_EQ(modified[0].dir, proj) << c.what;
            // The directory is the mapped one, while the file is given by its full path.
            EXPECT_EQ(modified[0].file, out) << c.what;
        }
    }
}

}  // namespace
