// test_runner.cpp - softtavo's command runner: every command line between
// a BUSY and a READY notice, also when the runner itself fails, with the
// tool's context as it was afterwards.
#include "intgkit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

#include "softtavo.h"

namespace {

// Runs two commands through lumen_command while a second bus client listens, then checks the
// notices it heard. The ready file holds the commands back until the listener is there and the
// done file lets it finish after them, so that order must stay. The sender's peer number reaches
// the checks through a file and picks its notices out of all that were heard.
TEST(SofttavoRunner, EveryCommandLineIsBracketedByBusyAndReady) {
    NEED_XVFB();
    TestBus bus;
    std::string why = bus.start();
    if (!why.empty()) TEST_CANNOT_RUN("tool bus: " + why);
    std::string ready = bus.root + "/ready", done = bus.root + "/done";
    ProbeProcess listener;
    listener.start(step({"touch", ready}) + step({"waitfile", done, "30000"}) + step({"idle", "1000"}));
    ASSERT_TRUE(waitForFile(ready, 10000));
    long peer = 0;
    std::string peerFile = bus.root + "/peer";
    inChild([&] {
        initialize();
        encap_initialize();
        encap_notices_on();
        int argc = 1;
        char name[] = "softtavo";
        char *argv[] = {name, nullptr};
        edl_init(&argc, argv);
        ASSERT_EQ(edl_error(nullptr), 0);
        FILE *f = fopen(peerFile.c_str(), "w");
        fprintf(f, "%ld\n", edl_own_peer());
        fclose(f);
        edl_set_context_host("h9");
        edl_set_context_directory("/x");
        edl_set_context_file("y");
        char *out = nullptr, *err = nullptr;
        lumen_command("echo hi", &out, &err, nullptr);
        EXPECT_STREQ(out, "hi\n");
        EXPECT_EQ(err, nullptr);
        XtFree(out), XtFree(err);
        // No descriptor left for the first pipe: the runner fails, and the
        // ready notice still follows.
        struct rlimit old;
        getrlimit(RLIMIT_NOFILE, &old);
        // dup returns the lowest free descriptor, and the soft limit is one above the highest
        // number allowed. With 0 to 6 open it gives 7, and a limit of 7 leaves no number for a new
        // pipe.
        int lowest = dup(0);
        close(lowest);
        struct rlimit tight = old;
        tight.rlim_cur = (rlim_t)lowest;
        setrlimit(RLIMIT_NOFILE, &tight);
        lumen_command("echo no", &out, &err, nullptr);
        setrlimit(RLIMIT_NOFILE, &old);
        // out still held the freed pointer of the first command, so a null here shows that the
        // failing call sets it itself.
        EXPECT_EQ(out, nullptr);
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(std::string(err).rfind("2059-001", 0), 0u) << err;
        XtFree(err);
        // The notices left the context as it was.
        char host[SM_PATH], dir[SM_PATH], file[SM_PATH];
        save_cur_context(host, dir, file);
        EXPECT_STREQ(host, "h9");
        EXPECT_STREQ(dir, "/x");
        EXPECT_STREQ(file, "y");
        edl_finish();
    });
    peer = atol(fileText(peerFile).c_str());
    runProbe(step({"touch", done}));
    ProbeRun heard = listener.finish();
    std::vector<std::string> words;
    for (const Received &r : heard.named("STATUS", "Notify")) {
        if (r.sender != peer) continue;
        EXPECT_EQ(r.toolClass, "CM");
        EXPECT_EQ(r.id, "(none)");
        EXPECT_EQ(r.host, "h9") << "outside a request the notices keep the tool's host";
        EXPECT_EQ(r.dir, "*");
        EXPECT_EQ(r.file, "*");
        ASSERT_EQ(r.data.size(), 2u);
        EXPECT_EQ(r.data[0], "*");
        words.push_back(r.data[1]);
    }
    // The second pair belongs to the command that failed for want of a descriptor.
    EXPECT_EQ(words, (std::vector<std::string>{"BUSY", "READY", "BUSY", "READY"}));
}

}  // namespace
