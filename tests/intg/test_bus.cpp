// test_bus.cpp - the tool-bus broker with its peers: two tools of one user
// exchange requests, replies and notices, routed by their patterns, and no
// tool hears its own messages; a peer of another user, a directory that
// others may open, a second broker and a peer that breaks the protocol are
// refused while the bus goes on; a message too large to deliver is refused
// and its sender told, and of brokers started together one listens.
#include "intgkit.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "wire.h"

namespace {

// The do/while (0) makes the expansion a single statement and gives why a scope of its own, so a
// test can use it inside a loop, once per bus. start() returns an empty string on success; any
// other text becomes the reason why the test cannot run.
#define NEED_BUS(bus)                                          \
    do {                                                       \
        std::string why = (bus).start();                       \
        if (!why.empty()) TEST_CANNOT_RUN("tool bus: " + why); \
    } while (0)

TEST(ToolBus, TwoPeersExchangeMessagesAndNeitherHearsItself) {
    TestBus bus;
    NEED_BUS(bus);
    // Two files order the processes: B touches ready when its steps begin, and A touches done
    // after its last send. Without the first, A could send before B listens; without the second, B
    // could not tell when to stop.
    std::string ready = bus.root + "/b-ready", done = bus.root + "/a-done";
    // B answers nothing; it records what reaches it.
    ProbeProcess b;
    // The idle second after done gives messages that are still on their way from the broker time
    // to be recorded before B ends.
    b.start(step({"touch", ready}) + step({"waitfile", done, "10000"}) + step({"idle", "1000"}));
    ASSERT_TRUE(waitForFile(ready, 10000));
    // A idles for 300 ms after its sends, so a message that came back to it would be recorded and
    // fail the check for an empty list below.
    ProbeRun a = runProbe(step({"dir", "/u/proj"}) + step({"file", "a.c"}) +
                          step({"send", "Request", "CM", "VERSION-CHECK-OUT", "(none)", "1.2", "-", "CO"}) +
                          step({"send", "Notify", "CM", "STATUS", "(none)", "*", "BUSY"}) +
                          step({"send", "Failure", "CM", "WINDOW", "7.7", "x", "-", "text with blanks"}) +
                          step({"idle", "300"}) + step({"touch", done}));
    ProbeRun got = b.finish();
    ASSERT_NE(a.peer, 0);
    ASSERT_NE(got.peer, 0);
    EXPECT_TRUE(a.received.empty()) << "the sender heard " << a.received.size() << " message(s) of its own";
    ASSERT_EQ(got.received.size(), 3u) << testing::PrintToString(got.lines);
    const Received &req = got.received[0];
    EXPECT_EQ(req.type, "Request");
    EXPECT_EQ(req.name, "VERSION-CHECK-OUT");
    // The request was sent with the id "(none)". As the first request of peer 5, say, it must
    // arrive with the id "5.1": the sender's peer number, a dot and a count.
    EXPECT_EQ(req.id, std::to_string(a.peer) + ".1") << "a request without id gets one of the library's";
    EXPECT_EQ(req.dir, "/u/proj");
    EXPECT_EQ(req.file, "a.c");
    EXPECT_EQ(req.sender, a.peer);
    EXPECT_EQ(req.data, (std::vector<std::string>{"1.2", "-", "CO"}));
    EXPECT_EQ(got.received[1].type, "Notify");
    EXPECT_EQ(got.received[1].id, "(none)") << "a notice keeps its missing id";
    EXPECT_EQ(got.received[1].data, (std::vector<std::string>{"*", "BUSY"}));
    EXPECT_EQ(got.received[2].type, "Failure");
    EXPECT_EQ(got.received[2].id, "7.7");
    // Step fields are separated by tabs, so blanks inside a value must not split it.
    EXPECT_EQ(got.received[2].data.back(), "text with blanks");
}

// One pattern of the listening peer and whether a message reaches it.
struct RouteCase {
    // The six values follow the word register in this order. As the first two cases below show,
    // "(none)" and "-" in a place field both match a message that does carry a value there.
    std::vector<std::string> pattern;  // register TYPE CLASS NAME HOST DIR FILE
    bool reaches;
};

// The six refused patterns each differ from the first accepted one in a single field, so a failing
// case names the field whose comparison is wrong. The class "cm" shows that case counts.
TEST(ToolBus, PatternsRouteByTypeClassNameAndPlace) {
    // The message: Request "CM" "ICONIFY" from host h1, directory /d, file f.
    const RouteCase cases[] = {
        {{"Request", "CM", "ICONIFY", "h1", "(none)", "(none)"}, true},
        {{"Request", "-", "ICONIFY", "-", "-", "-"}, true},
        {{"Request", "CM", "ICONIFY", "h1", "/d", "f"}, true},
        {{"Notify", "CM", "ICONIFY", "h1", "(none)", "(none)"}, false},
        {{"Request", "cm", "ICONIFY", "h1", "(none)", "(none)"}, false},
        {{"Request", "CM", "NORMALIZE", "h1", "(none)", "(none)"}, false},
        {{"Request", "CM", "ICONIFY", "h2", "(none)", "(none)"}, false},
        {{"Request", "CM", "ICONIFY", "h1", "/e", "(none)"}, false},
        {{"Request", "CM", "ICONIFY", "h1", "(none)", "g"}, false},
    };
    for (const RouteCase &c : cases) {
        // A new bus for each case keeps the pattern of one listener from affecting the next count.
        TestBus bus;
        NEED_BUS(bus);
        std::string ready = bus.root + "/ready", done = bus.root + "/done";
        std::vector<std::string> reg = {"register"};
        reg.insert(reg.end(), c.pattern.begin(), c.pattern.end());
        ProbeProcess b;
        // With -bare the listener's own register step decides what it hears. Started without it, a
        // probe hears messages with no register step at all, as B does in the first test.
        b.start(step(reg) + step({"touch", ready}) + step({"waitfile", done, "10000"}) + step({"idle", "1000"}),
                {"-bare"});
        ASSERT_TRUE(waitForFile(ready, 10000));
        // The sender sets its host to h1 itself, so the host patterns do not depend on the name of
        // the machine.
        runProbe(step({"host", "h1"}) + step({"dir", "/d"}) + step({"file", "f"}) +
                 step({"send", "Request", "CM", "ICONIFY", "(none)"}) + step({"idle", "200"}) + step({"touch", done}));
        ProbeRun got = b.finish();
        EXPECT_EQ(got.received.size(), c.reaches ? 1u : 0u) << testing::PrintToString(c.pattern);
    }
}

TEST(ToolBus, TwoMatchingPatternsDeliverOnce) {
    TestBus bus;
    NEED_BUS(bus);
    std::string ready = bus.root + "/ready", done = bus.root + "/done";
    ProbeProcess b;
    // Both patterns match the one request sent below. Delivery is counted by message and not by
    // pattern, so the expected total is 1 and not 2.
    b.start(step({"register", "Request", "CM", "ICONIFY", "(none)", "(none)", "(none)"}) +
                step({"register", "Request", "-", "ICONIFY", "-", "-", "-"}) + step({"touch", ready}) +
                step({"waitfile", done, "10000"}) + step({"idle", "1000"}),
            {"-bare"});
    ASSERT_TRUE(waitForFile(ready, 10000));
    runProbe(step({"send", "Request", "CM", "ICONIFY", "(none)"}) + step({"idle", "200"}) + step({"touch", done}));
    EXPECT_EQ(b.finish().received.size(), 1u);
}

TEST(ToolBus, AddressedMessageReachesOnlyItsPeer) {
    TestBus bus;
    NEED_BUS(bus);
    std::string r1 = bus.root + "/r1", r2 = bus.root + "/r2", done = bus.root + "/done";
    ProbeProcess one, two;
    one.start(step({"register", "Notify", "CM", "STATUS", "(none)", "(none)", "(none)"}) + step({"touch", r1}) +
                  step({"waitfile", done, "10000"}) + step({"idle", "1000"}),
              {"-bare"});
    // The first probe must have joined before the second starts; otherwise the number 1 used by
    // sendto could belong to either.
    ASSERT_TRUE(waitForFile(r1, 10000));
    // This peer is started without -bare, so it would hear an ordinary STATUS notice. That gives
    // its empty list a meaning: the address alone kept the message away.
    two.start(step({"touch", r2}) + step({"waitfile", done, "10000"}) + step({"idle", "1000"}));
    ASSERT_TRUE(waitForFile(r2, 10000));
    // Peers are numbered in the order they joined: 1 and 2; the sender is 3.
    runProbe(step({"sendto", "1", "Notify", "CM", "STATUS", "(none)", "*", "DUPLICATE_TOOL"}) + step({"idle", "200"}) +
             step({"touch", done}));
    ProbeRun got1 = one.finish(), got2 = two.finish();
    ASSERT_EQ(got1.peer, 1);
    EXPECT_EQ(got1.received.size(), 1u) << "the addressee did not receive its message once";
    EXPECT_TRUE(got2.received.empty()) << "a message for peer 1 reached peer 2";
}

// Connects to the bus socket without the library; the descriptor or -1.
int rawConnect(const std::string &dir) {
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::string path = dir + "/bus";
    // The copy includes the terminating NUL, so path and terminator together must fit into
    // sun_path.
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, (struct sockaddr *)&addr, sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Reads until the peer closes or 5 s pass; what was read, and whether it closed.
std::string readAll(int fd, bool *closed) {
    struct timeval tv = {5, 0};
    // The time limit applies to each read: after 5 s without data read() returns -1, the loop ends
    // and closed stays false. A return of 0, the end of the stream, is what sets it.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got;
    char buf[4096];
    *closed = false;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) *closed = true;
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    return got;
}

TEST(ToolBus, PeerOfAnotherUserIsRefused) {
    // Changing to another user id needs root, so an ordinary user cannot run this test.
    if (geteuid() != 0) TEST_CANNOT_RUN("root is needed to act as another user");
    TestBus bus;
    NEED_BUS(bus);
    // Let the other user reach the socket, so that the broker's own check
    // is what refuses it.
    chmod(bus.root.c_str(), 0711);
    // Mode 0711 lets others pass through a directory without listing it, and connecting to a Unix
    // socket on Linux needs write permission on it, hence 0777 there. Without these the file
    // system would refuse the peer first and the child would end with 11.
    chmod(bus.dir.c_str(), 0711);
    chmod((bus.dir + "/bus").c_str(), 0777);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The groups go first and the user id last, because after setuid() the process has lost
        // the right to change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        int fd = rawConnect(bus.dir);
        if (fd < 0) _exit(11);
        bool closed;
        std::string got = readAll(fd, &closed);
        // Success needs both a closed connection and no bytes read: a welcome followed by a close
        // would also give 12.
        _exit(closed && got.empty() ? 0 : 12);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no other user, 11: no connection, 12: the broker welcomed it";
    // A peer of the broker's own user is still served.
    chmod(bus.dir.c_str(), 0700);
    // Mode 0700 had to be restored first, since the library does not talk to a bus whose directory
    // is open to others.
    EXPECT_NE(runProbe("").peer, 0);
}

TEST(ToolBus, LibraryRefusesABusDirectoryOthersMayOpen) {
    TestBus bus;
    NEED_BUS(bus);
    chmod(bus.dir.c_str(), 0755);
    // The broker is already running when the mode changes, so the refusal comes from the
    // connecting side. The second run with 0700 shows that the mode was the one obstacle.
    ProbeRun run = runProbe("");
    EXPECT_EQ(run.peer, 0) << "the library talked to a bus in a directory open to others";
    chmod(bus.dir.c_str(), 0700);
    EXPECT_NE(runProbe("").peer, 0);
}

// Runs toolbusd on dir to its end (at most 5 s); exit status and standard error.
std::pair<int, std::string> runBroker(const std::vector<std::string> &args) {
    char tmpl[] = "/tmp/tavobrokererr.XXXXXX";
    int err = mkstemp(tmpl);
    pid_t pid = fork();
    if (pid == 0) {
        // Standard error goes to a file and not to a pipe, so the broker cannot block on a full
        // pipe while nobody reads; the text is read after its end.
        dup2(err, 2);
        std::vector<char *> argv{const_cast<char *>("toolbusd")};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(TOOLBUSD_BIN, argv.data());
        // 127 marks a failed exec and differs from the statuses 1 and 2 that the tests expect of
        // the broker.
        _exit(127);
    }
    close(err);
    int status = -1;
    // 250 polls of 20 ms make the 5 s. A broker still running on the last one is killed and
    // reaped, and since it ended by a signal the function returns -1 as its status.
    for (int i = 0; i < 250; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        usleep(20000);
        if (i == 249) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    }
    std::string text = fileText(tmpl);
    unlink(tmpl);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(ToolBus, BrokerRefusesAnOpenDirectoryASecondBrokerAndAWrongLine) {
    TestBus bus;
    NEED_BUS(bus);
    auto second = runBroker({bus.dir});
    EXPECT_EQ(second.first, 1);
    EXPECT_NE(second.second.find("0011-177"), std::string::npos) << second.second;
    std::string open = bus.root + "/open";
    mkdir(open.c_str(), 0755);
    // mkdir() applies the umask, which could take away the very bits the test is about, so the
    // mode is set again explicitly.
    chmod(open.c_str(), 0755);
    auto refused = runBroker({open});
    EXPECT_EQ(refused.first, 1);
    EXPECT_NE(refused.second.find("0011-175"), std::string::npos) << refused.second;
    // With a wait of 0 ms this checks that the refused broker left no socket in the directory.
    EXPECT_FALSE(waitForFile(open + "/bus", 0));
    auto usage = runBroker({"-x"});
    EXPECT_EQ(usage.first, 2);
    EXPECT_EQ(usage.second.rfind("Usage: toolbusd", 0), 0u) << usage.second;
    // The first broker still serves.
    EXPECT_NE(runProbe("").peer, 0);
}

TEST(ToolBus, PeerThatBreaksTheProtocolIsDroppedAndTheBusGoesOn) {
    TestBus bus;
    NEED_BUS(bus);
    // The explicit lengths keep the NUL bytes; built from the literal alone, a string would end at
    // the first one. In the third entry four length bytes announce 3 and the three bytes S ? x
    // follow.
    const std::string breakers[] = {
        std::string("\0\0\0\0", 4),                            // an empty frame
        std::string("\x7f\xff\xff\xff", 4),                    // a frame longer than the bound
        std::string("\0\0\0\3S?x", 7),                         // a field with a bad tag
        std::string("\0\0\0\4Q=a\0", 8),                       // an unknown operation
    };
    for (const std::string &bad : breakers) {
        int fd = rawConnect(bus.dir);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bad.data(), bad.size()), (ssize_t)bad.size());
        bool closed;
        // Bytes read before the close, such as the welcome, are ignored here; the test asks
        // whether the connection ended.
        readAll(fd, &closed);
        EXPECT_TRUE(closed) << "the broker kept a peer that sent " << testing::PrintToString(bad);
        close(fd);
    }
    EXPECT_NE(runProbe("").peer, 0);
}

// Reads frames from fd until one arrives, the peer closes or 5 s pass.
std::vector<TbFrame> readFrames(int fd, std::string &buffer) {
    std::vector<TbFrame> frames;
    // 50 polls of 100 ms make the 5 s. Bytes of an unfinished frame stay in buffer for the next
    // call, so a connection must keep using the same buffer; one read may also yield several
    // frames.
    for (int i = 0; i < 50 && frames.empty(); i++) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        buffer.append(buf, (size_t)n);
        if (!tbTakeFrames(buffer, frames)) break;
    }
    return frames;
}

// A SEND frame: type, class, name, id, host, directory, file, no peer, data.
TbFrame sendFrame(const std::string &type, const std::string &name, const std::string &id, const std::string &data) {
    TbFrame f;
    f.op = TB_SEND;
    for (const char *x : {type.c_str(), "CM", name.c_str(), id.c_str(), "h", "/d", "f"}) f.fields.push_back(tbField(x));
    // The empty field holds the place of the addressed peer. Fields are told apart by position, so
    // it must stay between the file and the data.
    f.fields.push_back(TbField());
    f.fields.push_back(tbField(data.c_str()));
    return f;
}

TEST(ToolBus, AMessageTooLargeToDeliverIsRefusedAndItsSenderAnswered) {
    TestBus bus;
    NEED_BUS(bus);
    std::string ready = bus.root + "/ready", done = bus.root + "/done";
    ProbeProcess listener;
    listener.start(step({"touch", ready}) + step({"waitfile", done, "20000"}) + step({"idle", "500"}));
    ASSERT_TRUE(waitForFile(ready, 10000));

    // A message of exactly the frame bound: its delivery would pass it.
    int fd = rawConnect(bus.dir);
    ASSERT_GE(fd, 0);
    std::string in;
    // The welcome has to be taken off the connection first, or the next readFrames() would return
    // it in place of the broker's answer.
    std::vector<TbFrame> welcome = readFrames(fd, in);
    ASSERT_EQ(welcome.size(), 1u);
    TbFrame big = sendFrame("1", "BIG", "r.1", "");
    // With an empty last value the frame has its smallest size. If that were 60 bytes,
    // TB_FRAME_MAX - 60 characters would fill it to the bound; the assertion after it confirms
    // that the encoding grows by one byte per character.
    big.fields.back().value.assign(TB_FRAME_MAX - tbEncode(big).size(), 'x');
    ASSERT_EQ(tbEncode(big).size(), TB_FRAME_MAX);
    ASSERT_TRUE(tbWriteFrame(fd, big));
    std::vector<TbFrame> answer = readFrames(fd, in);
    ASSERT_EQ(answer.size(), 1u) << "the sender of the refused message is not told";
    const TbFrame &a = answer[0];
    EXPECT_EQ(a.op, TB_DELIVER);
    // A delivery has two fields before the type, so name and id stand at 4 and 5 and not at 2 and
    // 3 as in the SEND frame. Two, the seven from type to file, and one data value make ten.
    ASSERT_EQ(a.fields.size(), 10u);
    EXPECT_EQ(a.fields[1].value, "0") << "the answer is the broker's own";
    EXPECT_EQ(a.fields[2].value, "3") << "a FAILURE";
    EXPECT_EQ(a.fields[4].value, "BIG");
    EXPECT_EQ(a.fields[5].value, "r.1");
    EXPECT_EQ(a.fields[9].value.rfind("0011-184 The tool-bus message BIG was not delivered", 0), 0u)
        << a.fields[9].value;

    // The library does not send a request that could not be delivered.
    ProbeRun sender = runProbe(step({"send", "Request", "CM", "BIG2", "r.2", std::string(TB_SEND_MAX, 'y')}));
    EXPECT_NE(std::find(sender.lines.begin(), sender.lines.end(), "SENDERR\t" + std::string(strerror(EMSGSIZE))),
              sender.lines.end())
        << "edl_error does not report the unsent request";

    // A notice too large goes out cut to fit, ended by the note, once the
    // tool has set one; edl_error still says it did not go out whole.
    ProbeRun cutter = runProbe(step({"cutnote", "[cut]"}) +
                               step({"send", "Notify", "CM", "CUT", "n.2", "short", std::string(TB_FRAME_MAX, 'z')}));
    EXPECT_NE(std::find(cutter.lines.begin(), cutter.lines.end(), "SENDERR\t" + std::string(strerror(EMSGSIZE))),
              cutter.lines.end())
        << "edl_error does not report the cut notice";

    // The listener was spared the first two and still hears the bus.
    ASSERT_TRUE(tbWriteFrame(fd, sendFrame("2", "SMALL", "n.1", "after")));
    // SMALL went out on the connection whose big message was refused, so its arrival also shows
    // that a refusal does not cost the sender its place on the bus.
    close(fd);
    runProbe(step({"idle", "300"}) + step({"touch", done}));
    ProbeRun heard = listener.finish();
    EXPECT_TRUE(heard.named("BIG").empty());
    EXPECT_TRUE(heard.named("BIG2").empty());
    ASSERT_EQ(heard.named("SMALL").size(), 1u) << "the listener lost its connection";
    EXPECT_EQ(heard.named("SMALL")[0].data, (std::vector<std::string>{"after"}));
    ASSERT_EQ(heard.named("CUT").size(), 1u) << "the cut notice did not arrive";
    const std::vector<std::string> cut = heard.named("CUT")[0].data;
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], "short") << "only the longest value is cut";
    EXPECT_EQ(cut[1].substr(cut[1].size() - 5), "[cut]");
    EXPECT_GT(cut[1].size(), TB_SEND_MAX - 200);
    // The first character other than z must be where the note starts: in a value of 1000
    // characters, position 995. Nothing else may stand between the kept text and the note.
    EXPECT_EQ(cut[1].find_first_not_of('z'), cut[1].size() - 5);
}

// The clock ticks of processor time that pid has used.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name in the second field is in parentheses and may itself hold blanks or
    // parentheses, so counting starts after the last one. Skipping ") " leads to field 3; user and
    // system time are fields 14 and 15.
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

TEST(ToolBus, AtItsDescriptorLimitTheBrokerRestsAndTakesTheWaitingPeerOnceOneLeaves) {
    TestBus bus;
    NEED_BUS(bus);
    // prlimit() changes the limit of the broker while it runs, so it starts normally and meets the
    // limit at a later accept.
    struct rlimit few = {16, 16};
    ASSERT_EQ(prlimit(bus.broker, RLIMIT_NOFILE, &few, nullptr), 0);
    // Peers until one gets no welcome: it waits in the listen queue.
    std::vector<int> peers;
    std::string buffer;
    int waiting = -1;
    // The kernel completes a connect before the broker accepts it, so a missing welcome, not a
    // failed connect, shows that the limit is reached. The bound of 32 is above the limit of 16
    // and ends the loop if no peer is left waiting.
    while (waiting < 0 && peers.size() < 32) {
        int fd = rawConnect(bus.dir);
        ASSERT_GE(fd, 0);
        buffer.clear();
        if (readFrames(fd, buffer).empty()) waiting = fd;
        else peers.push_back(fd);
    }
    ASSERT_GE(waiting, 0) << "the limit never held";
    long before = cpuTicks(bus.broker);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long used = cpuTicks(bus.broker) - before;
    // With the usual 100 ticks a second, 20 ticks are a fifth of the measured second; a broker
    // that kept retrying accept would use close to all of it.
    EXPECT_LT(used, 20) << "the broker spins at its limit";
    // Closing one served peer gives the broker a descriptor back. The waiting peer does not
    // connect again, so its welcome must come from the queue.
    close(peers.back());
    peers.pop_back();
    buffer.clear();
    std::vector<TbFrame> welcome = readFrames(waiting, buffer);
    ASSERT_FALSE(welcome.empty()) << "the waiting peer was never taken";
    EXPECT_EQ(welcome[0].op, TB_WELCOME);
    for (int fd : peers) close(fd);
    close(waiting);
}

TEST(ToolBus, OfBrokersStartedTogetherOnOneDirectoryOneListens) {
    constexpr int BROKERS = 4;
    // A race may not show in one start, so it is repeated ten times.
    for (int trial = 0; trial < 10; trial++) {
        char tmpl[] = "/tmp/tavobusrace.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        std::string root = tmpl, dir = root + "/bus";
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        fflush(nullptr);
        pid_t pids[BROKERS];
        for (pid_t &pid : pids) {
            pid = fork();
            if (pid == 0) {
                // The read below ends when no write end is open any more, so every child must give
                // up its inherited copy; the parent closes its own last and releases them
                // together.
                close(go[1]);
                char c;
                (void)!read(go[0], &c, 1);  // all start when the pipe closes
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 2);
                execl(TOOLBUSD_BIN, "toolbusd", dir.c_str(), (char *)nullptr);
                _exit(127);
            }
        }
        close(go[0]);
        close(go[1]);
        int refused = 0, ended = 0;
        bool gone[BROKERS] = {};
        for (int waited = 0; waited < 3000 && ended < BROKERS - 1; waited += 10) {
            for (int i = 0; i < BROKERS; i++) {
                int status;
                if (gone[i] || waitpid(pids[i], &status, WNOHANG) != pids[i]) continue;
                gone[i] = true, ended++;
                // Status 1 is the orderly refusal. A broker that ended by a signal or with another
                // status raises ended but not refused, and the comparison below fails.
                if (WIFEXITED(status) && WEXITSTATUS(status) == 1) refused++;
            }
            usleep(10000);
        }
        // The loop stops as soon as three have ended. This pause and the second sweep catch a
        // fourth that ends late, which would leave no broker at all.
        usleep(100000);
        for (int i = 0; i < BROKERS; i++) {
            int status;
            if (!gone[i] && waitpid(pids[i], &status, WNOHANG) == pids[i]) gone[i] = true, ended++;
        }
        EXPECT_EQ(ended, BROKERS - 1) << "trial " << trial << ": " << BROKERS - ended << " brokers run";
        EXPECT_EQ(refused, ended) << "trial " << trial;
        // No TestBus is used here, so the variable that leads the probe to the bus is set by hand.
        setenv("TAVO_TOOLBUS", dir.c_str(), 1);
        EXPECT_NE(runProbe("").peer, 0) << "trial " << trial;
        for (int i = 0; i < BROKERS; i++)
            if (!gone[i]) kill(pids[i], SIGTERM), waitpid(pids[i], nullptr, 0);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        if (HasFailure()) break;
    }
}

}  // namespace
