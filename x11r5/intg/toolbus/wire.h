// wire.h - the frames that the tool-bus broker and its client library
// exchange over the bus socket, and the socket's place.
//
// The bus lives in one directory of its user, mode 0700: $TAVO_TOOLBUS when
// set, else /tmp/tavo-toolbus-<uid>; the socket inside it is "bus".  A frame
// is four bytes of payload length (big-endian) and the payload: one
// operation letter, then fields, each a tag ('=' a value, '-' none), the
// value's bytes and a NUL.  Values are C texts, so they hold no NUL.
#pragma once

#include <string>
#include <vector>

constexpr size_t TB_FRAME_MAX = 256 * 1024;  // payload bound, checked before buffering
// The room a delivery adds to a sent message: the broker puts the pattern id
// and the sender's number where the to-peer field was.  A sent payload
// within TB_SEND_MAX is delivered within TB_FRAME_MAX to a peer whose
// pattern ids are numbers (those of the library are).
constexpr size_t TB_DELIVERY_ROOM = 64;
constexpr size_t TB_SEND_MAX = TB_FRAME_MAX - TB_DELIVERY_ROOM;

// Operations: client to broker, then broker to client.
constexpr char TB_REGISTER = 'R';  // pattern id, type, class, name, host, directory, file
constexpr char TB_SEND = 'S';      // type, class, name, id, host, directory, file, to-peer, data...
constexpr char TB_WELCOME = 'W';   // peer number
constexpr char TB_DELIVER = 'D';   // pattern id, sender peer, type, class, name, id, host, directory, file, data...

// One field: a value or none.
struct TbField {
    bool present = false;
    std::string value;
};

// One decoded frame.
struct TbFrame {
    char op = 0;
    std::vector<TbField> fields;
};

// A field holding text, or none for a null pointer.
TbField tbField(const char *text);
// The payload of a frame (without its length).
std::string tbEncode(const TbFrame &frame);
// Decodes a payload; false when it is malformed.
bool tbDecode(const std::string &payload, TbFrame &frame);
// Writes one whole frame to a blocking descriptor; false on failure (errno
// EMSGSIZE for a payload longer than TB_FRAME_MAX, which is not written).
bool tbWriteFrame(int fd, const TbFrame &frame);
// Takes every whole frame off the front of buffer into frames; false when
// the peer broke the protocol (a frame too long or malformed).
bool tbTakeFrames(std::string &buffer, std::vector<TbFrame> &frames);

// The path of the lock file inside a bus directory, held by its broker.
std::string tbLockPath(const std::string &directory);

// Whether a pattern's fields (type, class, name, host, directory, file)
// match a message's: the type exactly, every other field when it is none or
// "-" in the pattern, or equal to the message's.
bool tbMatches(const TbField pattern[6], const TbField message[6]);

// The bus directory of this user.
std::string tbDirectory();
// The socket path inside a bus directory.
std::string tbSocketPath(const std::string &directory);
// 0 when path is a real directory (not a link) of the effective user with no
// access for group or others; else an errno value (EPERM for a wrong owner
// or mode, ENOTDIR, or lstat's error).
int tbCheckDirectory(const std::string &path);
