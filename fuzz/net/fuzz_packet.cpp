// fuzz_packet - libFuzzer target for the server's packet reader.  Each input
// is what a client sends on one connection (a UNIX socket pair stands in for
// the TCP connection); the worker's side reads it either through the request
// dispatcher, with stubs that read string, long, text and file arguments, or
// through a sequence of typed readers.  Nothing may crash, overrun or leak,
// and no transfer directory may be left behind.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dispatch.h"
#include "netstate.h"
#include "pksv.h"
#include "xfer.h"

// The program's error routine: the fuzzer does not keep the texts.
int error(const char *) { return 1; }

namespace {

char textBuff[TEXT_BUFF_SIZE];

// A stub shaped like the session start: string, long, text; then the reply.
int stubArguments(int) {
    char *name;
    int value;
    if (pkSvGetAllocatedString(&name) != 0 || pkSvGetLong(&value) != 0 || pkSvGetTextBuff(textBuff) != 0) return 1;
    if (pkSvSendLong(value) != 0 || pkSvSendString(name) != 0 || pkSvSendText(textBuff) != 0 ||
        pkSvSendEndOfText() != 0) {
        return 1;
    }
    return pkFree();
}

// A stub shaped like a file call: a path, the upload, a long; then the reply.
int stubUpload(int) {
    char *path;
    int mode;
    if (pkSvGetAllocatedString(&path) != 0 || getFileFromClient() != 0 || pkSvGetLong(&mode) != 0) return 1;
    if (pkSvSendLong(0) != 0 || pkSvSendEndOfText() != 0) return 1;
    return pkFree();
}

// Typed readers in the order the input's first byte picks.
int readOne(int which) {
    static char buf[PK_STRING_SIZE + 1];
    int n;
    char *s;
    switch (which % 7) {
        case 0: return pkSvGetLong(&n);
        case 1: return pkSvGetString(buf);
        case 2: return pkSvGetAllocatedString(&s);
        case 3: return pkSvGetTextBlock(buf) == 1;
        case 4: return pkSvGetTextBuff(textBuff, which % 2 ? sizeof textBuff : 100);
        case 5: return pkSvGetBlock(buf, &n);
        default: return pkSvGetXferFileRq() && pkSvGetAck();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        const NiStub stubs[] = {{"txInit", stubArguments}, {"txFileAdd", stubUpload}, {"txFileCheckIn", stubUpload}};
        niInstall(stubs, 3);
        netState.watchDogTimeOut = 0;
        ready = true;
    }
    if (size == 0) return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    int room = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    size_t done = 0;
    while (done < size - 1) {
        ssize_t k = write(pair[1], data + 1 + done, size - 1 - done);
        if (k <= 0) break;
        done += static_cast<size_t>(k);
    }
    shutdown(pair[1], SHUT_WR);
    netState.netFd = pair[0];

    if (data[0] & 1) {
        for (int i = 0; i < 10000 && rqDispatch() == 0; i++) {
        }
    } else {
        for (int i = 0; i < 10000 && readOne(data[0] / 2 + i) == 0; i++) {
        }
    }

    pkFree();
    removeTmpDir();
    netSetFileName("");
    netState.netFd = -1;
    close(pair[0]);
    close(pair[1]);
    return 0;
}
