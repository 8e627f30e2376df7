// packet.cpp - making and judging packet headers and the decimal payloads of
// call and long packets.  Pure functions shared by both sides of the wire:
// no descriptor, no allocation, no logging; faults come back as message
// numbers (808, 809, 812, 813) for the caller to log.
#include "packet.h"

#include <climits>
#include <cstdint>
#include <cstdio>

// Reads an optionally '-' or '+' signed decimal number from in[0..length) as
// a whole; returns 0 with the value when it is a number within [lo, hi], 1
// otherwise (no digits, a stray character, too many digits).
static int parseNumber(const char *in, int length, long long lo, long long hi, long long *value) {
    int i = 0;
    bool negative = false;
    if (i < length && (in[i] == '-' || in[i] == '+')) negative = in[i++] == '-';
    if (i == length) return 1;
    long long v = 0;
    for (; i < length; i++) {
        if (in[i] < '0' || in[i] > '9') return 1;
        v = v * 10 + (in[i] - '0');
        if (v > hi + 1) return 1;  // keeps v far from overflow
    }
    if (negative) v = -v;
    if (v < lo || v > hi) return 1;
    *value = v;
    return 0;
}

// Writes the header "%c%c%.4d" of type and length into out.  Returns 0, or
// 809 when length is outside 0 to 4090.
int pkFormatHeader(char *out, char type, int length) {
    if (length < 0 || length > PK_MAX_PAYLOAD) return 809;
    out[0] = PK_SOH;
    out[1] = type;
    for (int i = 5, n = length; i >= 2; i--, n /= 10) out[i] = static_cast<char>('0' + n % 10);
    return 0;
}

// Judges a received header: SOH first (808), then four digits of a length
// of at most 4090 (809).  Returns 0 with the type letter and the length.
int pkParseHeader(const char *in, char *type, int *length) {
    if (in[0] != PK_SOH) return 808;
    int n = 0;
    for (int i = 2; i < PK_HEADER_SIZE; i++) {
        if (in[i] < '0' || in[i] > '9') return 809;
        n = n * 10 + (in[i] - '0');
    }
    if (n > PK_MAX_PAYLOAD) return 809;
    *type = in[1];
    *length = n;
    return 0;
}

// Writes "%d,%d" of call and version into out; returns its length, or -1
// (which no sender accepts) when the text would pass 11 characters.
int pkFormatCall(char *out, int call, int version) {
    int n = snprintf(out, PK_NUMBER_SIZE + 1, "%d,%d", call, version);
    return n > PK_NUMBER_SIZE ? -1 : n;
}

// Parses "call,version" of length bytes.  Returns 0, or 812 unless both are
// whole decimal numbers within the range of int.
int pkParseCall(const char *in, int length, int *call, int *version) {
    int comma = 0;
    while (comma < length && in[comma] != ',') comma++;
    if (comma == length) return 812;
    long long c, v;
    if (parseNumber(in, comma, INT_MIN, INT_MAX, &c) != 0) return 812;
    if (parseNumber(in + comma + 1, length - comma - 1, INT_MIN, INT_MAX, &v) != 0) return 812;
    *call = static_cast<int>(c);
    *version = static_cast<int>(v);
    return 0;
}

// Writes the "%ld" text of value into out; returns its length.
int pkFormatLong(char *out, int value) {
    // Digits backwards, then turned: every reply carries one, and printf's
    // machinery costs several times the work.
    long v = value;
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    char digits[PK_NUMBER_SIZE];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u > 0);
    int length = 0;
    if (v < 0) out[length++] = '-';
    while (n > 0) out[length++] = digits[--n];
    out[length] = '\0';
    return length;
}

// Parses a long payload of length bytes.  Returns 0 with the value (0 for an
// empty payload), or 813 unless it is a whole 32-bit signed decimal number.
int pkParseLong(const char *in, int length, int *value) {
    if (length == 0) {
        *value = 0;
        return 0;
    }
    long long v;
    if (parseNumber(in, length, INT32_MIN, INT32_MAX, &v) != 0) return 813;
    *value = static_cast<int>(v);
    return 0;
}
