// wire.cpp - framing of the tool-bus messages and the bus directory (see
// wire.h).  Used by the broker and by the client library; nothing here keeps
// state.
#include "wire.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// A field holding text, or none for a null pointer.
TbField tbField(const char *text) {
    TbField f;
    if (text) f.present = true, f.value = text;
    return f;
}

// The payload of a frame (without its length).
std::string tbEncode(const TbFrame &frame) {
    std::string out(1, frame.op);
    for (const TbField &f : frame.fields) {
        out += f.present ? '=' : '-';
        if (f.present) out += f.value.substr(0, f.value.find('\0'));
        out += '\0';
    }
    return out;
}

// Decodes a payload; false when it is malformed.
bool tbDecode(const std::string &payload, TbFrame &frame) {
    frame = TbFrame();
    if (payload.empty()) return false;
    frame.op = payload[0];
    size_t at = 1;
    while (at < payload.size()) {
        char tag = payload[at];
        size_t end = payload.find('\0', at + 1);
        if (end == std::string::npos || (tag != '=' && tag != '-')) return false;
        TbField f;
        f.present = tag == '=';
        f.value = payload.substr(at + 1, end - at - 1);
        if (!f.present && !f.value.empty()) return false;
        frame.fields.push_back(f);
        at = end + 1;
    }
    return true;
}

// Writes one whole frame to a blocking descriptor; false on failure.
bool tbWriteFrame(int fd, const TbFrame &frame) {
    std::string payload = tbEncode(frame);
    if (payload.size() > TB_FRAME_MAX) {
        errno = EMSGSIZE;
        return false;
    }
    std::string out(4, '\0');
    uint32_t n = (uint32_t)payload.size();
    for (int i = 0; i < 4; i++) out[i] = (char)((n >> (24 - 8 * i)) & 0xff);
    out += payload;
    size_t done = 0;
    while (done < out.size()) {
        ssize_t put = write(fd, out.data() + done, out.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += (size_t)put;
    }
    return true;
}

// Takes every whole frame off the front of buffer into frames; false when
// the peer broke the protocol.
bool tbTakeFrames(std::string &buffer, std::vector<TbFrame> &frames) {
    while (buffer.size() >= 4) {
        uint32_t n = 0;
        for (int i = 0; i < 4; i++) n = (n << 8) | (unsigned char)buffer[i];
        if (n == 0 || n > TB_FRAME_MAX) return false;
        if (buffer.size() < 4 + (size_t)n) return true;
        TbFrame frame;
        if (!tbDecode(buffer.substr(4, n), frame)) return false;
        frames.push_back(frame);
        buffer.erase(0, 4 + (size_t)n);
    }
    return true;
}

// Whether a pattern's fields match a message's (see wire.h).
bool tbMatches(const TbField pattern[6], const TbField message[6]) {
    if (!pattern[0].present || !message[0].present || pattern[0].value != message[0].value) return false;
    for (int i = 1; i < 6; i++) {
        const TbField &p = pattern[i];
        if (!p.present || p.value == "-") continue;
        if (!message[i].present || message[i].value != p.value) return false;
    }
    return true;
}

// The bus directory of this user.
std::string tbDirectory() {
    const char *dir = getenv("TAVO_TOOLBUS");
    if (dir && *dir) return dir;
    return "/tmp/tavo-toolbus-" + std::to_string(geteuid());
}

// The socket path inside a bus directory.
std::string tbSocketPath(const std::string &directory) { return directory + "/bus"; }

// The lock file inside a bus directory.
std::string tbLockPath(const std::string &directory) { return directory + "/lock"; }

// 0 when path is a real directory of the effective user closed to group and
// others; else an errno value.
int tbCheckDirectory(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) return EPERM;
    return 0;
}
