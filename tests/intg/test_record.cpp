// test_record.cpp - the request record in process: a delivered message read
// into it, the FAILURE layout of each kind, the checks and readers that
// refuse a malformed request, the mapping of paths through the directory
// mappings, and requests held pending in the dialogs opened for them.
#include "intgkit.h"

#include <Xm/MessageB.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "softtavo.h"

namespace {

// The handler of the test requests: the message name says what to run,
// "op-kind-n"; a request that passes is answered NOTIFY "ok" with the
// result path and the comments read (any other name too: the probe's ping).
void testHandler() {
    auto r = std::make_unique<SoftMessage>();
    parse_message(r.get());
    char op[32] = "";
    int kind = 0, n = 0;
    // A name that does not fit the pattern leaves op empty and both numbers 0: "SERVING" starts
    // with a capital, so the lower-case set matches nothing and the request passes as a ping.
    // "words-1-3" gives op "words", kind 1 and n 3. The width of 31 leaves room for the terminator
    // in op.
    sscanf(r->messageName, "%31[a-z]-%d-%d", op, &kind, &n);
    r->kind = kind;
    std::string op_ = op;
    int ok = 1;
    std::string comments;
    // The comma keeps both actions under the if. With ok at 0, no NOTIFY follows the FAILURE that
    // has just gone out.
    if (op_ == "fail") issue_failure(r.get(), "T"), ok = 0;
    else if (op_ == "subdir") ok = check_file_subdir(r.get());
    else if (op_ == "comments") ok = check_comments(r.get(), n);
    else if (op_ == "dir") ok = check_context_dir(r.get());
    else if (op_ == "file") ok = check_context_file(r.get());
    else if (op_ == "rev") ok = check_context_rev(r.get(), n);
    else if (op_ == "result") ok = get_resultFileName(r.get(), n) && (!r->resultPath[0] || is_writable(r.get()));
    else if (op_ == "words") {
        // The buffer starts zero-filled, and going through c_str() cuts the text at its first
        // null, so the padding does not travel in the reply.
        std::string text(64, '\0');
        get_comments(n, &text[0], (int)text.size());
        comments = text.c_str();
    }
    if (ok) {
        // A passed check must leave the request open, because the NOTIFY below is what answers it.
        EXPECT_EQ(r->pending, 1);
        edl_send_message(edl_Notify, "TEST", r->messageName, r->messageId, "ok", r->resultName, r->resultPath,
                         comments.c_str(), nullptr);
    } else {
        EXPECT_EQ(r->pending, 0) << "a refusal ends the request";
    }
}

// One test request and the beginning of its reply's last data value (a
// NOTIFY carries "ok").
struct RecordCase {
    // The id travels with the request and comes back in the reply, which is how the two are paired
    // afterwards, so it must be unique within the table.
    std::string id, name, dir, file;
    std::vector<std::string> data;
    std::string type, reply;
    std::string words = "";  // words-...: the comments read
};

// A probe sends the cases over the bus while the closure below serves them with testHandler. The
// replies the probe recorded are compared once both have ended. The two sides meet through the
// file named by done: the probe touches it last, and the serving loop stops when it appears.
TEST(SofttavoRecord, ChecksAndFailureRepliesOverTheBus) {
    NEED_XVFB();
    TestBus bus;
    std::string why = bus.start();
    if (!why.empty()) TEST_CANNOT_RUN("tool bus: " + why);
    // This directory has to exist before the cases run: o1 expects a result file to be possible
    // here, while o2 names a directory that is missing.
    std::string writable = bus.root + "/results";
    mkdir(writable.c_str(), 0700);
    std::string e15999, e16000;
    // Each step adds one character of two bytes, so e15999 is 31998 bytes long and still has to
    // pass in c2. One character more, in e16000, is refused in c3, which shows that the limit
    // counts characters and not bytes.
    for (int i = 0; i < 15999; i++) e15999 += "\xc3\xa9";
    e16000 = e15999 + "\xc3\xa9";
    // The middle number of a name is the request kind, which decides the layout of the FAILURE
    // text. Missing and empty values are shown as "-": f4 sends just "1.2" and gets "1.2 - CO-LOCK
    // T", and f5 sends two empty values before CANCEL and gets "- - CANCEL T". In f6 kind 12 takes
    // four values, so the fifth is dropped before the text.
    const RecordCase cases[] = {
        {"f1", "fail-1-0", "/u", "a.c", {}, "Failure", "- T"},
        {"f2", "fail-18-0", "/u", "a.c", {"a", "b"}, "Failure", "T"},
        {"f3", "fail-14-0", "/u", "*", {"r", "-"}, "Failure", "r CURRENT - T"},
        {"f4", "fail-2-0", "/u", "a.c", {"1.2"}, "Failure", "1.2 - CO-LOCK T"},
        {"f5", "fail-3-0", "/u", "a.c", {"", "", "CANCEL"}, "Failure", "- - CANCEL T"},
        {"f6", "fail-12-0", "/u", "a.c", {"1", "2", "3", "4", "5"}, "Failure", "1 2 3 4 T"},
        {"s1", "subdir-13-0", "/u", "*", {}, "Notify", "ok"},
        {"s2", "subdir-13-0", "/u", "a/*", {}, "Notify", "ok"},
        {"s3", "subdir-13-0", "/u", "/*", {}, "Failure",
         "- - 2059-032 The context file specified in the \"subdir-13-0\" message"},
        {"s4", "subdir-13-0", "/u", "a*", {}, "Failure", "- - 2059-032"},
        {"s5", "subdir-13-0", "/u", "a", {}, "Failure", "- - 2059-032"},
        {"c1", "comments-3-2", "/u", "a.c", {"x", "-"}, "Notify", "ok"},
        {"c2", "comments-3-2", "/u", "a.c", {"x", e15999}, "Notify", "ok"},
        {"c3", "comments-1-2", "/u", "a.c", {"x", e16000}, "Failure",
         "x 2059-046 The length of the comments exceeds\n         the maximum allowable length of 15999.\n"},
        {"c4", "comments-1-2", "/u", "a.c", {"x", "ab\xff\xfe"}, "Failure", "x 2059-056"},
        {"d1", "dir-1-0", "relative", "a", {}, "Failure",
         "- 2059-041 The absolute pathname specified by the context directory \"relative\" and\n         context file "
         "\"a\" does not exist."},
        {"d2", "dir-1-0", "/u", "a", {}, "Notify", "ok"},
        {"e1", "file-1-0", "/u", "*", {}, "Failure",
         "- 2059-042 A value of \"*\" in the file field of the \"file-1-0\" message"},
        {"e2", "file-1-0", "/u", "-", {}, "Failure", "- 2059-042 A value of \"-\""},
        {"e3", "file-1-0", "/u", "a.c", {}, "Notify", "ok"},
        {"r1", "rev-1-1", "/u", "a.c", {"*"}, "Failure", "* 2059-043 A value of \"*\" in the revision field"},
        {"r2", "rev-1-1", "/u", "a.c", {"1.3"}, "Notify", "ok"},
        {"o1", "result-11-1", writable, "a.c", {"out.txt"}, "Notify", "ok"},
        {"o2", "result-11-1", "/nonexistent/d", "a.c", {"out.txt"}, "Failure",
         "out.txt - 2059-033 Cannot open \"/nonexistent/d/out.txt\" to write the results\n         of the "
         "\"result-11-1\" message."},
        {"o3", "result-11-1", "/u", "a.c", {"-"}, "Notify", "ok"},
        {"o4", "result-11-1", "relative", "a.c", {"out.txt"}, "Failure", "out.txt - 2059-055"},
        {"g1", "words-1-3", "/u", "a.c", {"one", "two", "three four  five"}, "Notify", "ok", "three four  five"},
        {"g2", "words-1-3", "/u", "a.c", {"", "two", "three four"}, "Notify", "ok", "three four"},
        {"g3", "words-1-3", "/u", "a.c", {"o n e", "two", "three", "4"}, "Notify", "ok", "three 4"},
    };
    // The probe pings until the handler answers (so that no case goes out
    // before its pattern is with the broker), waits for each reply, and pings
    // again at the end, after which every reply has reached it.
    std::string done = bus.root + "/done";
    const std::string ping = step({"ping", "60000", "TEST", "SERVING"});
    std::string steps = ping;
    for (const RecordCase &c : cases) {
        std::vector<std::string> send = {"send", "Request", "TEST", c.name, c.id};
        send.insert(send.end(), c.data.begin(), c.data.end());
        // The directory and file are set before the send because they form the context that the
        // request carries. Waiting after each send keeps one request in flight at a time.
        steps += step({"dir", c.dir}) + step({"file", c.file}) + step(send) + step({"wait", "60000"});
    }
    steps += ping + step({"touch", done});
    ProbeProcess probe;
    probe.start(steps);
    inChild([&] {
        // The locale is set before any request is read: c2 and c3 carry two-byte UTF-8 characters,
        // and c4 carries bytes that are not valid UTF-8.
        setlocale(LC_ALL, "C.UTF-8");
        initialize();
        encap_initialize();
        int argc = 1;
        // A writable array, since argv holds plain char pointers and a string literal must not be
        // modified.
        char name[] = "softtavo";
        char *argv[] = {name, nullptr};
        edl_init(&argc, argv);
        ASSERT_EQ(edl_error(nullptr), 0);
        // The class TEST is the one field given in the pattern, the rest being null, so a single
        // handler receives the requests whatever their message names are.
        edl_add_event(edl_make_event(3,
                                     edl_make_message_pattern(edl_Request, "TEST", nullptr, nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr),
                                     testHandler),
                      nullptr);
        // The deadline keeps a probe that fails early from hanging the test. If it passes, the
        // loop just ends, and the missing replies show up in the comparison below.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (std::chrono::steady_clock::now() < until && access(done.c_str(), F_OK) != 0) edl_poll(20);
        edl_finish();
    });
    ProbeRun run = probe.finish();
    for (const RecordCase &c : cases) {
        // Without a match the record stays empty. The type check then reports the case, and the
        // assertion on data stops the test before front() or back() could be called on an empty
        // vector.
        Received reply;
        for (const Received &r : run.received)
            if (r.id == c.id) reply = r;
        EXPECT_EQ(reply.type, c.type) << c.id;
        ASSERT_FALSE(reply.data.empty()) << c.id;
        if (c.type == "Failure") {
            EXPECT_EQ(reply.toolClass, "CM") << c.id;
            EXPECT_EQ(reply.data.size(), 1u) << c.id << ": the reply text is one data value";
            EXPECT_EQ(reply.dir, c.dir) << c.id << ": the reply goes out under the message's context";
        }
        // A FAILURE has its whole text in one value. The handler's NOTIFY has "ok" first, followed
        // by the result name, the result path and the comments at indexes 1 to 3.
        const std::string &text = c.type == "Failure" ? reply.data.back() : reply.data.front();
        // rfind with position 0 can match at the start alone, so this is a prefix test: a table
        // entry may stop after the message number.
        EXPECT_EQ(text.rfind(c.reply, 0), 0u) << c.id << ": " << text;
        if (c.id == "o1") {
            EXPECT_EQ(reply.data[1], "out.txt");
            EXPECT_EQ(reply.data[2], writable + "/out.txt");
            struct stat st;
            EXPECT_NE(stat((writable + "/out.txt").c_str(), &st), 0) << "nothing is made before the text is there";
        }
        // A result name of "-" is passed back as it stands. The handler asks is_writable only when
        // a result path was formed.
        if (c.id == "o3") {
            EXPECT_EQ(reply.data[1], "-");
        }
        // The count 3 in these names is the position of the comments among the data values. g3
        // sends a fourth value, which is joined on with a blank ("three 4"), while g1 shows that a
        // double blank inside a value is kept.
        if (c.name.rfind("words", 0) == 0) {
            ASSERT_GE(reply.data.size(), 4u) << c.id;
            EXPECT_EQ(reply.data[3], c.words) << c.id;
        }
    }
}

// One mapping case: the full path and what the mapping gives.
struct MappingCase {
    // An empty release stands for a path without a mapping. The slot is then not compared, and the
    // component is expected to be empty too.
    std::string path, context, relative, release;
    int slot;
};

TEST(SofttavoRecord, PathsMapThroughTheDeepestMappedDirectory) {
    NEED_XVFB();
    inChild([] {
        GuiSandbox box;
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        putUdbMapping("/u/proj", "R3", "C3", 3);
        putUdbMapping("/u/proj/src", "R7", "C7", 7);
        // The same directory is mapped a second time, in a higher slot. The first case expects R7,
        // so slot 7 has to win over slot 9.
        putUdbMapping("/u/proj/src", "R9", "C9", 9);
        // A mapping of "/" serves files directly in the root, such as /top.txt, but is no fallback
        // for deeper paths: /w/x.c stays unmapped and gets its own directory as context.
        putUdbMapping("/", "Rroot", "Croot", 11);
        // With its trailing slash this entry does not match the directory /v/trail, so
        // /v/trail/f.c is expected to come out unmapped.
        putUdbMapping("/v/trail/", "Rtrail", "Ctrail", 12);
        // An unmapped path below this directory is split at the directory itself, giving
        // "sub/f.c", and not at the file's parent as for /w/x.c.
        std::string work = getUdbDirectory();
        const MappingCase cases[] = {
            {"/u/proj/src/lib/a.c", "/u/proj/src", "lib/a.c", "R7", 7},
            {"/u/proj/doc/b.txt", "/u/proj", "doc/b.txt", "R3", 3},
            {"/u/proj/*", "/u/proj", "*", "R3", 3},
            {"/u/proj/doc/*", "/u/proj", "doc/*", "R3", 3},
            {"/top.txt", "/", "top.txt", "Rroot", 11},
            {"/w/x.c", "/w", "x.c", "", 0},
            {"/v/trail/f.c", "/v/trail", "f.c", "", 0},
            {work + "/sub/f.c", work, "sub/f.c", "", 0},
        };
        for (const MappingCase &c : cases) {
            // A new record for each case, so that a release or component found for one path cannot
            // show up in the next.
            auto r = std::make_unique<SoftMessage>();
            reset_soft_message(r.get());
            snprintf(r->fullPath, sizeof r->fullPath, "%s", c.path.c_str());
            get_pathName(r.get());
            EXPECT_EQ(std::string(r->contextDirectory), c.context) << c.path;
            EXPECT_EQ(std::string(r->relativePath), c.relative) << c.path;
            EXPECT_EQ(std::string(r->release), c.release) << c.path;
            if (!c.release.empty()) {
                EXPECT_EQ(r->mappingSlot, c.slot) << c.path;
                // The mappings pair their names by suffix, so the expected component follows from
                // the release: "R7" gives "C7" and "Rroot" gives "Croot".
                EXPECT_EQ(std::string(r->component), "C" + c.release.substr(1)) << c.path;
            } else {
                EXPECT_EQ(std::string(r->component), "") << c.path;
            }
        }
    });
}

TEST(SofttavoRecord, SetMappingReusesItsSlotOrTakesTheLowestFreeOne) {
    NEED_XVFB();
    inChild([] {
        GuiSandbox box;
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        putUdbMapping("/u/proj", "R3", "C3", 3);
        auto r = std::make_unique<SoftMessage>();
        reset_soft_message(r.get());
        strcpy(r->fullPath, "/u/proj/*");
        EXPECT_EQ(set_mapping_get_pathName(r.get()), 0);
        EXPECT_EQ(r->mappingSlot, 3);
        EXPECT_STREQ(r->relativePath, "*");
        strcpy(r->fullPath, "/u/new/*");
        EXPECT_EQ(set_mapping_get_pathName(r.get()), 0);
        // Slot 3 is the one slot in use, so the lowest free slot for the new directory is 0.
        EXPECT_EQ(r->mappingSlot, 0);
        EXPECT_STREQ(r->contextDirectory, "/u/new");
        // Slot 3 is left out because it still holds /u/proj. None of the directories written here
        // is /u/new, so the next call finds neither a slot to reuse nor a free one.
        for (int slot = 0; slot < MAPPING_SLOTS; slot++)
            if (slot != 3) putUdbMapping(("/m" + std::to_string(slot)).c_str(), "R", "C", slot);
        // Set by hand so that the refusal has a pending request to end; otherwise the check for 0
        // below would prove nothing.
        r->pending = 1;
        EXPECT_EQ(set_mapping_get_pathName(r.get()), 1) << "all 100 slots are taken";
        EXPECT_EQ(r->pending, 0) << "the refusal ended the request";
    });
}

// What the fake dialog builder and preset function were given.
static struct {
    int presets = 0, builds = 0;
} seen;

void fakePreset(SoftMessage *, char **presets) {
    seen.presets++;
    // The requests in this test carry no data values, so each preset has to arrive as null.
    for (int i = 0; i < PRESET_COUNT; i++) EXPECT_EQ(presets[i], nullptr);
}

Widget fakeBuilder(Widget parent, char **) {
    seen.builds++;
    // Motif puts the message box in a dialog shell of its own and returns the box, not the shell.
    // The name "prompt" is what the test searches for to find the dialogs.
    Widget d = XmCreateMessageDialog(parent, const_cast<char *>("prompt"), nullptr, 0);
    XtManageChild(d);
    return d;
}

TEST(SofttavoRecord, EachDialogHoldsItsOwnPendingRequest) {
    NEED_XVFB();
    inChild([] {
        GuiSandbox box;
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        encap_initialize();
        // Both requests fall under this one mapping: a.c directly, and b.c through the
        // subdirectory, which is why its relative path becomes "sub/b.c".
        putUdbMapping("/u/proj", "R3", "C3", 3);
        SoftMessage *a = new SoftMessage, *b = new SoftMessage;
        reset_soft_message(a), reset_soft_message(b);
        strcpy(a->messageId, "id-a"), strcpy(a->directory, "/u/proj"), strcpy(a->file, "a.c");
        strcpy(b->messageId, "id-b"), strcpy(b->directory, "/u/proj/sub"), strcpy(b->file, "b.c");
        a->pending = b->pending = 1, a->kind = b->kind = 2;
        handle_message(a, fakeBuilder, fakePreset, xlumen.appShell);
        handle_message(b, fakeBuilder, fakePreset, xlumen.appShell);
        EXPECT_EQ(seen.builds, 2);
        std::vector<Widget> dialogs = findWidgets(xlumen.appShell, "prompt");
        ASSERT_EQ(dialogs.size(), 2u);
        // The checks below count on the dialogs being listed in the order they were opened, a
        // before b.
        SoftMessage *heldA = dialogSoftMessage(dialogs[0]), *heldB = dialogSoftMessage(dialogs[1]);
        ASSERT_TRUE(heldA && heldB);
        EXPECT_STREQ(heldA->messageId, "id-a");
        EXPECT_STREQ(heldA->relativePath, "a.c");
        EXPECT_STREQ(heldB->messageId, "id-b");
        EXPECT_STREQ(heldB->relativePath, "sub/b.c");
        EXPECT_EQ(heldA->pending, 1);
        EXPECT_EQ(heldB->pending, 1);
        EXPECT_NE(heldA, a) << "the dialog holds a copy of the request";
        issue_failure(heldA, "T");  // answering one leaves the other
        EXPECT_EQ(heldA->pending, 0);
        EXPECT_EQ(heldB->pending, 1);
        // Answering clears the pending mark but does not detach the record, which stays with its
        // dialog until that goes away.
        EXPECT_EQ(dialogSoftMessage(dialogs[0]), heldA);
        // The parent is the dialog shell, and destroying it takes the message box along. The other
        // dialog must still hold the same record afterwards.
        XtDestroyWidget(XtParent(dialogs[0]));
        pump(100);
        EXPECT_EQ(dialogSoftMessage(dialogs[1]), heldB);

        // A path that cannot be formed, and a SET-MAPPING without a free
        // slot, open nothing.
        int builds = seen.builds, presets = seen.presets;
        strcpy(a->directory, "relative");
        handle_message(a, fakeBuilder, fakePreset, xlumen.appShell);
        // Every slot is overwritten here, slot 3 with /u/proj included, so /new has neither a
        // mapping to reuse nor a free slot.
        for (int slot = 0; slot < MAPPING_SLOTS; slot++) putUdbMapping(("/m" + std::to_string(slot)).c_str(), "R", "C", slot);
        strcpy(b->directory, "/new"), strcpy(b->file, "*"), b->kind = 23, b->pending = 1;
        handle_message(b, fakeBuilder, fakePreset, xlumen.appShell);
        EXPECT_EQ(seen.builds, builds);
        EXPECT_EQ(seen.presets, presets);
        EXPECT_EQ(a->pending, 0);
        EXPECT_EQ(b->pending, 0);
        delete a;
        delete b;
    });
}

TEST(SofttavoRecord, NormalizeMapsTheWindowsAgain) {
    NEED_XVFB();
    inChild([] {
        GuiSandbox box;
        box.enter(kitServer->display);
        ASSERT_EQ(startClient(), 0);
        Window w = XtWindow(xlumen.appShell);
        XUnmapWindow(xlumen.display, w);  // as a window manager does on iconify
        XSync(xlumen.display, False);
        pump(100);
        XWindowAttributes attrs;
        XGetWindowAttributes(xlumen.display, w, &attrs);
        // Confirms the starting state: if the window had stayed mapped, the final check would pass
        // without normalizeCB doing anything.
        ASSERT_EQ(attrs.map_state, IsUnmapped);
        normalizeCB(nullptr, nullptr, nullptr);
        XSync(xlumen.display, False);
        pump(100);
        XGetWindowAttributes(xlumen.display, w, &attrs);
        // IsViewable requires the window and all its ancestors to be mapped, which is stronger
        // than the window merely being mapped itself.
        EXPECT_EQ(attrs.map_state, IsViewable);
    });
}

}  // namespace
