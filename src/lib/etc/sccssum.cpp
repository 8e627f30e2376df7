// sccssum.cpp - the checksum that heads an SCCS archive: the sum of every
// byte after the first line, modulo 65536.
//
// Implementations disagree on bytes of 0x80 and above: where char is signed
// they count negative.  CSSC, our SCCS, sums them signed, writes that sum and
// warns at any other.  An archive is therefore taken as sound when it states
// either sum (one written on an unsigned-char machine stays readable), and an
// archive we write states the signed one, as CSSC's own tools would.
#include <cstdint>
#include <cstring>

#include "etc.h"

// On x86-64 the routine is built twice, for CPUs with the popcount
// instruction and for the rest, and the loader picks one (function
// multiversioning): without it the count of top bits is a call into the
// compiler's library, as the whole build targets the base instruction set.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define SCCS_SUM_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
#endif
#ifndef SCCS_SUM_CLONES
#define SCCS_SUM_CLONES
#endif

// Both sums of the bytes from c to end.  Eight bytes at a time: their pairs
// add up in four 16-bit lanes, folded before any could overflow, and the
// bytes with their top bit set are counted beside them; the signed sum is
// the unsigned one less 256 for each of those.
SCCS_SUM_CLONES SccsSums sccsSums(const char *c, const char *end) {
    unsigned sum = 0, high = 0;
    const uint64_t lowBytes = 0x00ff00ff00ff00ffULL, lowPairs = 0x0000ffff0000ffffULL;
    const uint64_t topBits = 0x8080808080808080ULL;
    while (end - c >= 8) {
        uint64_t lanes = 0;  // each lane gains at most 2 * 255 a word: 128 words fit
        for (int k = 0; k < 128 && end - c >= 8; k++, c += 8) {
            uint64_t word;
            memcpy(&word, c, 8);
            lanes += (word & lowBytes) + ((word >> 8) & lowBytes);
            high += static_cast<unsigned>(__builtin_popcountll(word & topBits));
        }
        lanes = (lanes & lowPairs) + ((lanes >> 16) & lowPairs);
        sum += static_cast<unsigned>(lanes) + static_cast<unsigned>(lanes >> 32);
    }
    for (; c < end; c++) {
        const unsigned char b = static_cast<unsigned char>(*c);
        sum += b;
        high += b >> 7;
    }
    return {sum & 0xffffu, (sum - 256u * high) & 0xffffu};
}

// 1 when stated is one of the two sums, else 0.
int sccsSumStated(long stated, const SccsSums &sums) {
    return stated == static_cast<long>(sums.asUnsigned) || stated == static_cast<long>(sums.asSigned);
}
