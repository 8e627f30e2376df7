// test_requests.cpp - the requests that softtavo answers at once (WINDOW,
// ICONIFY, NORMALIZE, STATUS) over a real bus with the program running; the
// duplicate-tool rule in both directions; and, in process, the request
// record: reading a delivered message, the FAILURE layout of each kind, the
// checks, and the mapping of paths through the directory mappings.
#include "intgkit.h"

#include <X11/Xlib.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "softtavo.h"

namespace {

#define NEED_BUS(bus)                                          \
    do {                                                       \
        std::string why = (bus).start();                       \
        if (!why.empty()) TEST_CANNOT_RUN("tool bus: " + why); \
    } while (0)

// The reply with the given id, or an empty record.
Received replyTo(const ProbeRun &run, const std::string &id) {
    for (const Received &r : run.received)
        if (r.id == id && r.type != "Request") return r;
    return Received();
}

// Starts softtavo in the sandbox and waits until it answers; its peer number.
long startServing(SofttavoProcess &p, GuiSandbox &box) {
    p.start(box, kitServer->display, {"-scope", "HOST"});
    ProbeRun run = runProbe(step({"ping", "20000", "CM", "WINDOW"}));
    if (run.lines.empty() || run.lines.back() != "PING\tanswered") return 0;
    return run.received.empty() ? 0 : run.received.back().sender;
}

// One direct request and its expected reply.
struct DirectCase {
    std::string id, toolClass, name, dir, file;
    std::vector<std::string> data;
    std::string type;                    // of the reply
    std::vector<std::string> replyData;  // the last value compared by its beginning
};

TEST(SofttavoRequests, DirectRequestsAreAnsweredAtOnce) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    SofttavoProcess p;
    ASSERT_NE(startServing(p, box), 0) << p.stderrText();
    const DirectCase cases[] = {
        {"w1", "CM", "WINDOW", "*", "*", {"nosuch"}, "Failure",
         {"nosuch", "-", "2059-027 \"nosuch\" is not a valid window name.\n"}},
        {"w2", "CM", "WINDOW", "*", "*", {}, "Notify", {"softtavo", "-"}},
        {"w3", "CM", "WINDOW", "*", "*", {"-"}, "Notify", {"softtavo", "-"}},
        {"w4", "CM", "WINDOW", "*", "*", {"release"}, "Notify", {"release", "-"}},
        {"w5", "CM", "WINDOW", "*", "*", {"tavo"}, "Failure", {"tavo", "-", "2059-027"}},
        {"w6", "CM", "WINDOW", "/tmp", "*", {"release"}, "Failure",
         {"release - 2059-047 A value of \"/tmp\" in the directory field of the \"WINDOW\" message"}},
        {"w7", "CM", "WINDOW", "*", "a.c", {}, "Failure",
         {"- - 2059-048 A value of \"a.c\" in the file field of the \"WINDOW\" message"}},
        {"i1", "CM", "ICONIFY", "*", "*", {}, "Notify", {"-"}},
        {"i2", "-", "ICONIFY", "/any", "f", {}, "Notify", {"-"}},
        {"n1", "CM", "NORMALIZE", "*", "*", {}, "Notify", {"-"}},
        {"n2", "-", "NORMALIZE", "/any", "f", {}, "Notify", {"-"}},
    };
    std::string steps;
    for (const DirectCase &c : cases) {
        std::vector<std::string> send = {"send", "Request", c.toolClass, c.name, c.id};
        send.insert(send.end(), c.data.begin(), c.data.end());
        steps += step({"dir", c.dir}) + step({"file", c.file}) + step(send) + step({"wait", "10000"});
    }
    ProbeRun run = runProbe(steps);
    for (const DirectCase &c : cases) {
        Received r = replyTo(run, c.id);
        EXPECT_EQ(r.type, c.type) << c.id;
        EXPECT_EQ(r.toolClass, "CM") << c.id;
        EXPECT_EQ(r.name, c.name) << c.id;
        ASSERT_EQ(r.data.size(), c.replyData.size()) << c.id << ": " << testing::PrintToString(r.data);
        for (size_t i = 0; i < r.data.size(); i++) {
            if (i + 1 < r.data.size()) {
                EXPECT_EQ(r.data[i], c.replyData[i]) << c.id;
            } else {
                EXPECT_EQ(r.data[i].rfind(c.replyData[i], 0), 0u) << c.id << ": " << r.data[i];
            }
        }
        // A reply goes out under the context of the message it answers.
        EXPECT_EQ(r.dir, c.dir) << c.id;
        EXPECT_EQ(r.file, c.file) << c.id;
    }
    EXPECT_EQ(p.wait(0), -1) << p.stderrText();
}

TEST(SofttavoRequests, ASecondInstanceIsEndedByTheFirstAndOnlyIt) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    // With a family, start-up checks it and loads the configurable fields:
    // command lines, each between a BUSY and a READY notice.
    box.tavorc("*family:\tfam1\n*userID:\tbob\n");
    std::string ready = bus.root + "/l-ready", done = bus.root + "/done";
    ProbeProcess listener;
    listener.start(step({"touch", ready}) + step({"waitfile", done, "60000"}) + step({"idle", "1000"}));
    ASSERT_TRUE(waitForFile(ready, 10000));
    SofttavoProcess first, second;
    long firstPeer = startServing(first, box);
    ASSERT_NE(firstPeer, 0) << first.stderrText();
    size_t firstCommands = box.calls().size();
    ASSERT_GE(firstCommands, 1u);
    second.start(box, kitServer->display, {"-scope", "HOST"});
    EXPECT_EQ(second.wait(20000), 1) << "the second instance did not end";
    EXPECT_EQ(second.stderrText().rfind("2059-035 A CM tool is already running in this tool context.", 0), 0u)
        << second.stderrText();
    ProbeRun ping = runProbe(step({"ping", "10000", "CM", "WINDOW"}));
    EXPECT_EQ(ping.lines.back(), "PING\tanswered") << "the first instance ended";
    runProbe(step({"touch", done}));
    ProbeRun heard = listener.finish();

    std::vector<Received> status = heard.named("STATUS");
    std::vector<std::string> fromFirst;
    for (const Received &r : status) {
        EXPECT_NE(r.data, (std::vector<std::string>{"*", "DUPLICATE_TOOL"}))
            << "the duplicate answer went to others than the newcomer";
        if (r.sender != firstPeer) continue;
        fromFirst.push_back(r.data.size() == 2 ? r.data[1] : "?");
        EXPECT_EQ(r.type, "Notify");
        EXPECT_EQ(r.toolClass, "CM");
        EXPECT_EQ(r.id, "(none)");
        EXPECT_EQ(r.dir, "*");
        EXPECT_EQ(r.file, "*");
        EXPECT_EQ(r.data[0], "*");
    }
    std::vector<std::string> pairs;
    for (size_t i = 0; i < firstCommands; i++) pairs.push_back("BUSY"), pairs.push_back("READY");
    EXPECT_EQ(fromFirst, pairs);
    std::vector<Received> user = heard.named("USER-MESSAGE", "Notify");
    ASSERT_EQ(user.size(), 1u);
    EXPECT_NE(user[0].sender, firstPeer);
    EXPECT_EQ(user[0].data.at(0).rfind("2059-035", 0), 0u);
    EXPECT_GT(box.calls().size(), firstCommands) << "the second instance ran no command line";
}

TEST(SofttavoRequests, DuplicateAnswerGoesOnlyToANewcomersReady) {
    NEED_XVFB();
    TestBus bus;
    NEED_BUS(bus);
    GuiSandbox box;
    // An older tool, there before softtavo; it tells softtavo later.
    std::string oldReady = bus.root + "/old-ready", go = bus.root + "/go", peerFile = bus.root + "/peer";
    ProbeProcess older;
    older.start(step({"touch", oldReady}) + step({"waitfile", go, "60000"}) +
                step({"sendto", "@" + peerFile, "Notify", "CM", "STATUS", "(none)", "*", "DUPLICATE_TOOL"}) +
                step({"idle", "3000"}));
    ASSERT_TRUE(waitForFile(oldReady, 10000));
    SofttavoProcess p;
    long peer = startServing(p, box);
    ASSERT_NE(peer, 0) << p.stderrText();
    // A newcomer tells softtavo it is a duplicate, then announces itself.
    ProbeRun newcomer = runProbe(step({"sendto", std::to_string(peer), "Notify", "CM", "STATUS", "(none)", "*",
                                       "DUPLICATE_TOOL"}) +
                                 step({"send", "Notify", "CM", "STATUS", "(none)", "*", "READY"}) +
                                 step({"idle", "3000"}));
    EXPECT_EQ(p.wait(0), -1) << "a newcomer ended the instance that ran first";
    std::vector<Received> dup = newcomer.named("STATUS");
    ASSERT_EQ(dup.size(), 1u) << testing::PrintToString(newcomer.lines);
    EXPECT_EQ(dup[0].data, (std::vector<std::string>{"*", "DUPLICATE_TOOL"}));
    EXPECT_EQ(dup[0].sender, peer);
    // The older tool's DUPLICATE_TOOL ends softtavo, after its USER-MESSAGE.
    FILE *f = fopen(peerFile.c_str(), "w");
    ASSERT_TRUE(f);
    fprintf(f, "%ld\n", peer);
    fclose(f);
    runProbe(step({"touch", go}));
    EXPECT_EQ(p.wait(20000), 1);
    EXPECT_EQ(p.stderrText().rfind("2059-035", 0), 0u) << p.stderrText();
    ProbeRun old = older.finish();
    std::vector<Received> user = old.named("USER-MESSAGE", "Notify");
    ASSERT_EQ(user.size(), 1u) << testing::PrintToString(old.lines);
    EXPECT_EQ(user[0].sender, peer);
}

}  // namespace
