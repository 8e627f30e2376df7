// The listening socket on the family's service, the accept semaphore and the
// client's identity.  Every test runs in private mount, IPC and network
// namespaces with its own services and hosts files (root only), so neither
// the machine's services database nor its semaphores are touched.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "etc.h"
#include "needs.h"
#include "nettest.h"
#include "netsv.h"
#include "sandbox.h"
#include "sendsignal.h"

namespace {

// Four labels of 60 letters and three dots make 4 * 60 + 3 = 243 characters; each label stays
// under the 63 that DNS allows.
const std::string kLongName = [] {
    std::string n;
    for (int i = 0; i < 4; i++) n += (i ? "." : "") + std::string(60, static_cast<char>('A' + i));
    return n;  // 243 characters, upper case
}();

// The sandbox is entered once and shared by the tests of this process; the listening socket and
// the connection are given up after each test.
class Listener : public ::testing::Test {
protected:
    // -1 means no socket. A test that closes it early must set it back to -1, or TearDown would
    // close a descriptor number that may belong to something else.
    int listenFd = -1;

    void SetUp() override {
        // -1 is not tried yet, 0 failed, 1 entered. Being static, the outcome and its reason also
        // serve the later tests without a second attempt.
        static int ready = -1;
        static std::string why;
        if (ready == -1) {
            std::string hosts = "127.0.0.1 localhost\n127.0.0.2 " + kLongName + "\n";
            SandboxFiles files;
            // Tests that connect without a service lookup use 7431 directly, so the number here
            // and there must agree.
            files.services = "tavofam 7431/tcp\ntavoother 7432/tcp\n";
            files.hosts = hosts.c_str();
            ready = sandboxEnter(&why, files) == 0;
        }
        if (!ready) TEST_CANNOT_RUN(why);
        clearErrors();
    }
    void TearDown() override {
        if (listenFd >= 0) close(listenFd);
        netShutdown();
    }

    // Returns the semaphore's value, or with GETNCNT the number of processes waiting for it to
    // rise; -1 if the set is gone.
    int semValue(int what = GETVAL) { return semctl(netState.semaccept, 0, what); }

    // Connects from the loopback address from (e.g. "127.0.0.2") to port.
    static int connectFrom(const char *from, int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        // Binding before the connect fixes the source address that the server will see. The port
        // is still 0, so the kernel picks a free one.
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return -1;
        return fd;
    }
};

TEST_F(Listener, ListensOnThePortOfTheFamilysService) {
    ASSERT_EQ(netInit("tavofam", &listenFd), 0);
    ASSERT_EQ(CreateSemAccept(), 0);
    RawClient c;
    // The kernel completes the handshake in the listen queue, so connecting before netAccept does
    // not block this single thread.
    ASSERT_EQ(rawConnectService(&c, "127.0.0.1", "tavofam"), 0);
    ASSERT_EQ(netAccept(listenFd), 0);
    EXPECT_GE(netState.netFd, 0);
    EXPECT_EQ(ntohs(netState.address.sin_port) != 0, true);
    EXPECT_EQ(semValue(), 1) << "given back after accept";
    // The flag keeps the connection from leaking into programs that the process executes.
    EXPECT_EQ(fcntl(netState.netFd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(netShutdown(), 0);
    EXPECT_EQ(netState.netFd, -1);
    // With the connection already closed there is nothing left to shut down, which is reported as
    // -1.
    EXPECT_EQ(netShutdown(), -1);
    rawClose(&c);
}

// A burst of clients larger than any handful of slots waits in the listen
// queue: every connection completes its handshake before anyone accepts,
// and the queue is as long as the system allows.
TEST_F(Listener, ABurstOfClientsWaitsInTheQueueUntilAccepted) {
    ASSERT_EQ(netInit("tavofam", &listenFd), 0);
    int somaxconn = SOMAXCONN;
    if (FILE *f = fopen("/proc/sys/net/core/somaxconn", "r")) {
        if (fscanf(f, "%d", &somaxconn) != 1) somaxconn = SOMAXCONN;
        fclose(f);
    }
    tcp_info info = {};
    socklen_t len = sizeof info;
    ASSERT_EQ(getsockopt(listenFd, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
    // For a listening socket Linux reports the backlog limit in tcpi_sacked. The kernel caps the
    // requested length at somaxconn: a request of 4096 under a limit of 128 gives 128.
    EXPECT_EQ(static_cast<int>(info.tcpi_sacked), std::min(SOMAXCONN, somaxconn)) << "the listen backlog";

    constexpr int kClients = 200;
    std::vector<int> fds;
    for (int i = 0; i < kClients; i++) {
        // Non-blocking, so a full queue shows up as a short count below and not as a connect that
        // hangs.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(7431);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        int rc = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        EXPECT_TRUE(rc == 0 || errno == EINPROGRESS);
        fds.push_back(fd);
    }
    usleep(300 * 1000);  // far less than a SYN retransmission (1 s)
    int queued = 0;
    // Without this the accept loop would block once the queue is empty; now accept returns -1
    // there and ends the count.
    fcntl(listenFd, F_SETFL, fcntl(listenFd, F_GETFL) | O_NONBLOCK);
    for (int fd; (fd = accept(listenFd, nullptr, nullptr)) >= 0; queued++) close(fd);
    EXPECT_EQ(queued, kClients);
    for (int fd : fds) close(fd);
}

TEST_F(Listener, AServiceMissingFromTheServicesDatabaseIsMessage321) {
    EXPECT_EQ(netInit("tavonosuch", &listenFd), 1);
    EXPECT_EQ(loggedErrors(), std::vector<std::string>{msgGet(321, "tavonosuch")});
}

TEST_F(Listener, APortStillInUseFailsOnBindButARestartAfterAStopBinds) {
    ASSERT_EQ(netInit("tavofam", &listenFd), 0);
    // A separate descriptor, so the first listener stays in listenFd and keeps the port occupied
    // during the second netInit.
    int second = -1;
    EXPECT_EQ(netInit("tavofam", &second), 1);
    EXPECT_EQ(loggedErrors(), std::vector<std::string>{msgGet(110, errnoText(EADDRINUSE), "bind")});
    close(second);

    // A connection of the stopped daemon lingers; the restart binds anyway.
    RawClient c;
    ASSERT_EQ(rawConnectService(&c, "127.0.0.1", "tavofam"), 0);
    int served = accept(listenFd, nullptr, nullptr);
    ASSERT_GE(served, 0);
    // The server's side closes first while the client stays open, so the old connection still
    // occupies the port when netInit binds again.
    close(served);
    close(listenFd);
    listenFd = -1;
    clearErrors();
    EXPECT_EQ(netInit("tavofam", &listenFd), 0);
    EXPECT_TRUE(loggedErrors().empty());
    rawClose(&c);
}

TEST_F(Listener, TheAcceptSemaphoreIsKeyedByTheHomeAndMadeAnewAtOne) {
    ASSERT_EQ(CreateSemAccept(), 0);
    int id = netState.semaccept;
    // With flags of 0 semget creates nothing, so it finds this id only if the set was made under
    // the key of the home directory and 'o'.
    EXPECT_EQ(semget(ftok(passwdHome(), 'o'), 1, 0), id);
    EXPECT_EQ(semValue(), 1);
    union {
        int val;
    } zero = {0};
    // Taken down to 0, the old set would block the next accept; the second CreateSemAccept must
    // therefore replace it and not merely find it.
    ASSERT_EQ(semctl(id, 0, SETVAL, zero), 0);
    ASSERT_EQ(CreateSemAccept(), 0);
    EXPECT_NE(netState.semaccept, id) << "an existing set is made anew";
    EXPECT_LT(semctl(id, 0, GETVAL), 0) << "the old set is gone";
    id = netState.semaccept;
    EXPECT_EQ(semget(ftok(passwdHome(), 'o'), 1, 0), id);
    EXPECT_EQ(semValue(), 1);
    struct semid_ds ds;
    union {
        struct semid_ds *buf;
    } stat = {&ds};
    ASSERT_EQ(semctl(id, 0, IPC_STAT, stat), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
}

TEST_F(Listener, AProcessKilledWhileHoldingTheSemaphoreGivesItBack) {
    ASSERT_EQ(CreateSemAccept(), 0);
    pid_t holder = fork();
    if (holder == 0) {
        semrequest(netState.semaccept);
        // The child holds the semaphore until it is killed. SIGKILL lets no code of its own run,
        // so only the kernel's undo of the operation can give it back.
        pause();
        _exit(0);
    }
    for (int i = 0; i < 500 && semValue() != 0; i++) usleep(10000);
    EXPECT_EQ(semValue(), 0);
    ASSERT_EQ(signalOwned(holder, geteuid(), SIGKILL), 0);
    // The undo happens while the process exits, so the value is read only after the child has been
    // reaped.
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(semValue(), 1);
}

TEST_F(Listener, OneProcessAtATimeWaitsInAccept) {
    ASSERT_EQ(netInit("tavofam", &listenFd), 0);
    ASSERT_EQ(CreateSemAccept(), 0);
    pid_t workers[2];
    for (pid_t &w : workers) {
        w = fork();
        if (w == 0) {
            int rc = netAccept(listenFd);
            // The byte tells the client that a worker has accepted it. The child then leaves by
            // _exit, so it does not run the parent's exit handlers or flush its copied buffers.
            if (rc == 0) (void)!write(netState.netFd, "x", 1);
            _exit(rc);
        }
    }
    // One worker sits in accept() holding the semaphore, the other waits on it.
    for (int i = 0; i < 500 && !(semValue() == 0 && semValue(GETNCNT) == 1); i++) usleep(10000);
    EXPECT_EQ(semValue(), 0);
    // One waiter means the second worker is blocked on the semaphore and has not reached accept().
    EXPECT_EQ(semValue(GETNCNT), 1);
    RawClient c[2];
    for (RawClient &k : c) {
        ASSERT_EQ(rawConnectService(&k, "127.0.0.1", "tavofam"), 0);
        char b = 0;
        // Blocks until a worker has taken this client, so the second connection is made only after
        // the first was served and the semaphore passed on.
        EXPECT_EQ(read(k.fd, &b, 1), 1);
        EXPECT_EQ(b, 'x');
    }
    for (pid_t w : workers) {
        int status;
        waitpid(w, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The index only sees to it that both clients are closed once; either worker may have
        // served either client.
        rawClose(&c[w == workers[0] ? 0 : 1]);
    }
    EXPECT_EQ(semValue(), 1);
}

TEST_F(Listener, ARemovedSemaphoreFailsTheAcceptWithoutEndingTheProcess) {
    ASSERT_EQ(netInit("tavofam", &listenFd), 0);
    ASSERT_EQ(CreateSemAccept(), 0);
    ASSERT_EQ(semctl(netState.semaccept, 0, IPC_RMID), 0);
    testing::internal::CaptureStdout();
    // No client connects here, so a netAccept that went on to accept() after the failed semop
    // would hang.
    EXPECT_EQ(netAccept(listenFd), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "semop failed in semrequest\n");
    ASSERT_EQ(loggedErrors().size(), 2u);
    EXPECT_EQ(loggedErrors()[0], "semop failed in semrequest\n");
    EXPECT_EQ(netState.netFd, -1);
}

TEST_F(Listener, TheClientIsNamedByItsHostOrItsAddress) {
    ASSERT_EQ(netInit("tavofam", &listenFd), 0);
    ASSERT_EQ(CreateSemAccept(), 0);
    // A name that is cut short no longer leads back to the address: no name.
    struct Case {
        const char *from;
        const char *name;  // NULL: no name
    } cases[] = {{"127.0.0.1", "localhost"}, {"127.0.0.2", nullptr}, {"127.0.0.3", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        int fd = connectFrom(c.from, 7431);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(netAccept(listenFd), 0);
        // Checked before netConfirmedClientHostName, because the point is what a log line shows
        // while no lookup has been made.
        EXPECT_STREQ(netClientLogName(), c.from) << "no name looked up for a log line";
        const char *name = netConfirmedClientHostName();
        if (c.name) {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        } else {
            EXPECT_EQ(name, nullptr);
        }
        EXPECT_STREQ(netGetClientAddress(), c.from);
        netShutdown();
        close(fd);
    }
}

}  // namespace
