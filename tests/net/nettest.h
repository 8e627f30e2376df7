// nettest.h - what the wire-layer tests share: a real loopback TCP connection
// whose server end is this process's client connection (netState.netFd), a
// client thread that drives the other end with the raw-packet client, and
// helpers to look at what was logged.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "msg.h"
#include "netstate.h"
#include "pksv.h"
#include "rawclient.h"
#include "testerror.h"

// Returns 1 when text was logged through error() since the last clearErrors().
inline bool wasLogged(const std::string &text) {
    const auto &all = loggedErrors();
    return std::find(all.begin(), all.end(), text) != all.end();
}

// A SIGALRM handler that returns, so that the watchdog's interrupted read or
// write comes back with EINTR (the worker's own handler never returns).
inline void alarmReturns(int) {}

// One loopback connection: client is the raw client's end, the server end is
// netState.netFd with its peer in netState.address.
class Loopback : public ::testing::Test {
protected:
    RawClient client;
    int listenFd = -1;

    void SetUp() override {
        clearErrors();
        int port;
        ASSERT_EQ(rawListen(&listenFd, &port), 0);
        ASSERT_EQ(rawConnect(&client, "127.0.0.1", port), 0);
        netState.addressLen = sizeof netState.address;
        netState.netFd = accept(listenFd, reinterpret_cast<sockaddr *>(&netState.address), &netState.addressLen);
        ASSERT_GE(netState.netFd, 0);
        pkSvResetInput();  // a new connection, perhaps under the number of the last one
        netState.watchDogTimeOut = 300;
        netState.msgBuff[0] = '\0';
    }

    void TearDown() override {
        if (netState.netFd >= 0) close(netState.netFd);
        netState.netFd = -1;
        rawClose(&client);
        if (listenFd >= 0) close(listenFd);
    }

    // Starts body on a thread that never takes SIGALRM, so the watchdog's
    // alarm always interrupts this (the server's) thread.
    std::thread clientThread(std::function<void()> body) {
        sigset_t alarmOnly, old;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarmOnly, &old);
        std::thread t(std::move(body));
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return t;
    }

    // The bytes the server end sent, read by the client until nothing more
    // comes within a short wait.
    std::string clientReceivesAll() {
        std::string all;
        int saved = client.timeoutMs;
        client.timeoutMs = 200;
        char t;
        std::string p;
        while (rawRecv(&client, &t, &p) == 0) {
            char header[8];
            snprintf(header, sizeof header, "%c%c%.4d", 1, t, static_cast<int>(p.size()));
            all += std::string(header, 6) + p;
        }
        client.timeoutMs = saved;
        return all;
    }
};

// The wire form of one packet.
inline std::string packet(char type, const std::string &payload = std::string()) {
    char header[8];
    snprintf(header, sizeof header, "%c%c%.4d", 1, type, static_cast<int>(payload.size()));
    return std::string(header, 6) + payload;
}
