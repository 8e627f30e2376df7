// bindelta.cpp - reverse binary deltas: the computation of the delta that
// turns a newer version of a binary file into the older one (bindiff), and
// its application (binmerge).
//
// Runs in a daemon worker (and the archive and restore programs) for the
// binary store; blocks only on file reads and writes.  One delta is computed
// at a time per process: the delta context below is process-wide.  bindiff
// appends its failures to the message buffer; binmerge only returns a code,
// which its caller turns into a message.
//
// The delta file is a sequence of BinaryDeltaRecords (see vc.h), integers of
// 32 bits most significant byte first.  The threshold T (TAVO_BINARY_
// THRESHOLD) bounds a difference region: after T rounds of searching for a
// place where both versions agree again for 4 bytes, or when the delta
// would exceed 75% of the older version's size, no delta is made and the
// caller keeps the older version as a full copy.
//
// The search of a round looks for the newest 4-byte window of one side in
// the bytes read so far of the other side, lowest offset first.  The plain
// form (halfsearch) scans; the indexed form keeps the first offset of every
// window of the region in a hash table, which finds the same offset in one
// probe.  Both give byte-identical deltas.
//
// That forward search loses its way where code moves: a 4-byte window of
// one side soon turns up somewhere in the other, the two positions then
// correspond by chance only, and the records pile up until the threshold
// ends the delta.  So bindiff also aligns the two versions as a whole, in
// memory: windows that occur once in each version anchor the alignment, the
// longest chain of anchors in the order of both versions is kept, each
// anchor grows into the full run of equal bytes around it, and the parts
// between anchors are aligned the same way with shorter windows, small
// parts exactly (the cheapest edit script in stored bytes), and parts that
// are long but alike in length exactly within a band along their diagonals.  The same
// threshold rules hold for that script, and of the two scripts the shorter
// one is written.  The stored format, and so binmerge, is the same for both.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "etc.h"
#include "msg.h"
#include "vcint.h"

namespace {

// A file of the delta context: stream, size and path (file_open fills it).
struct DeltaSide {
    FILE *fp;
    long size;
    char path[VC_PATH_SIZE];
};

// Buffered output over a descriptor; writes go through osEnv.write so that a
// test can make them fail.
struct Writer {
    int fd;
    size_t used;
    bool failed;
    unsigned char buf[65536];
};

// The first offset of each 4-byte window seen in one buffer during the
// current difference region.  Entries of older regions are told apart by
// their stamp, so a new region costs nothing.
struct GramIndex {
    unsigned *keys;
    int *offsets;
    unsigned *stamps;
    unsigned mask;
    unsigned stamp;
};

}  // namespace

static struct {
    DeltaSide NewFD, OldFD;           // the newer and the older version
    unsigned char *buffNew, *buffOld; // work buffers of threshold + 8 bytes
    Writer *diff_fd;                  // the delta being written
    int max_resyn;                    // the threshold
    long dsize;                       // stored size of the records written so far
    long slimit;                      // 75% of the older version's size
    int fatal;                        // 0 running, 1 finished, 2 write, 3 threshold, 4 seek
    long records;                     // records written
    int plain;                        // 1: search with halfsearch only
    GramIndex newIndex, oldIndex;     // the indexed search of buffNew and buffOld
    bool indexed;                     // the indexes are allocated for this computation
} dc;

// Starts writing to fd.
static void writerInit(Writer *w, int fd) {
    w->fd = fd;
    w->used = 0;
    w->failed = false;
}

// Writes out what the writer holds; sets failed on a short write.
static void writerFlush(Writer *w) {
    size_t done = 0;
    while (!w->failed && done < w->used) {
        ssize_t n = osEnv.write(w->fd, w->buf + done, w->used - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) w->failed = true;
        else done += static_cast<size_t>(n);
    }
    w->used = 0;
}

// Adds n bytes to the output.
static void writerPut(Writer *w, const void *data, size_t n) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    while (n > 0 && !w->failed) {
        size_t room = sizeof w->buf - w->used;
        size_t take = n < room ? n : room;
        memcpy(w->buf + w->used, p, take);
        w->used += take;
        p += take;
        n -= take;
        if (w->used == sizeof w->buf) writerFlush(w);
    }
}

// Adds a 32-bit integer, most significant byte first.
static void writerPutInt(Writer *w, long v) {
    unsigned long u = static_cast<unsigned long>(v) & 0xffffffffUL;
    unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                          static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    writerPut(w, b, 4);
}

// Opens the regular file path for reading, without waiting (a fifo in its
// place holds up nothing).  Returns the stream, or NULL (1842 logged for a
// file of another kind).
static FILE *openRegular(const char *path) {
    int fd = fileOpenRegular(path, 0);
    if (fd < 0) {
        if (errno == EINVAL) error(msgGet(1842, path));
        return nullptr;
    }
    FILE *f = fdopen(fd, "r");
    if (f == nullptr) close(fd);
    return f;
}

// Opens path for reading into side and measures it.  Returns 0 or -1.
static int file_open(DeltaSide *side, const char *path) {
    vcCopyText(side->path, path, sizeof side->path);
    side->fp = openRegular(path);
    if (side->fp == nullptr) return -1;
    struct stat st;
    if (fstat(fileno(side->fp), &st) != 0) {
        fclose(side->fp);
        side->fp = nullptr;
        return -1;
    }
    side->size = static_cast<long>(st.st_size);
    return 0;
}

// The offset + 1 of the first place, among offsets 0 to lastOffset, where
// buffer holds the 4 bytes of window; 0 when none or lastOffset < 0.
int halfsearch(const unsigned char *window, const unsigned char *buffer, int lastOffset) {
    for (int k = 0; k <= lastOffset; k++) {
        if (buffer[k] == window[0] && buffer[k + 1] == window[1] && buffer[k + 2] == window[2] &&
            buffer[k + 3] == window[3])
            return k + 1;
    }
    return 0;
}

// The 4 bytes at p as one key.
static inline unsigned gram(const unsigned char *p) {
    return (static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) |
           (static_cast<unsigned>(p[2]) << 8) | p[3];
}

// Allocates an index for windows at offsets 0 to threshold.  Returns false
// when memory is short (the plain search is used then).
static bool indexAlloc(GramIndex *x, int threshold) {
    unsigned size = 1;
    while (size < 2u * static_cast<unsigned>(threshold + 8)) size <<= 1;
    x->keys = static_cast<unsigned *>(malloc(size * sizeof(unsigned)));
    x->offsets = static_cast<int *>(malloc(size * sizeof(int)));
    x->stamps = static_cast<unsigned *>(calloc(size, sizeof(unsigned)));
    x->mask = size - 1;
    x->stamp = 0;
    return x->keys && x->offsets && x->stamps;
}

static void indexFree(GramIndex *x) {
    free(x->keys);
    free(x->offsets);
    free(x->stamps);
    x->keys = nullptr;
    x->offsets = nullptr;
    x->stamps = nullptr;
}

// Forgets every window: a new difference region begins.
static void indexReset(GramIndex *x) {
    if (++x->stamp == 0) {  // the stamps wrapped: clear them once
        memset(x->stamps, 0, (x->mask + 1) * sizeof(unsigned));
        x->stamp = 1;
    }
}

// Records offset for the window at p unless an earlier offset has it.
static void indexAdd(GramIndex *x, const unsigned char *p, int offset) {
    unsigned key = gram(p);
    unsigned h = (key * 2654435761u) & x->mask;
    while (x->stamps[h] == x->stamp) {
        if (x->keys[h] == key) return;
        h = (h + 1) & x->mask;
    }
    x->stamps[h] = x->stamp;
    x->keys[h] = key;
    x->offsets[h] = offset;
}

// The offset + 1 of the first window equal to the one at p; 0 when none.
static int indexFind(const GramIndex *x, const unsigned char *p) {
    unsigned key = gram(p);
    unsigned h = (key * 2654435761u) & x->mask;
    while (x->stamps[h] == x->stamp) {
        if (x->keys[h] == key) return x->offsets[h] + 1;
        h = (h + 1) & x->mask;
    }
    return 0;
}

// The stored size of a record for a difference of newerLen newer bytes and
// olderLen older bytes (0 when both are 0: no record).
static inline long recordSize(long newerLen, long olderLen) {
    if (newerLen == 0 && olderLen == 0) return 0;
    return olderLen == 0 ? 9 : 9 + olderLen + (newerLen != 0 ? 4 : 0);
}

// Writes the head of a record (position, length, op and, for op 2,
// newerCount); the older bytes follow it.
static void putRecordHead(Writer *w, long olderPos, long newerLen, long olderLen) {
    int op = olderLen == 0 ? 0 : (newerLen == 0 ? 1 : 2);
    writerPutInt(w, olderPos);
    writerPutInt(w, olderLen > 0 ? olderLen : newerLen);
    unsigned char opByte = static_cast<unsigned char>(op);
    writerPut(w, &opByte, 1);
    if (op == 2) writerPutInt(w, newerLen);
}

// Writes one record: newerLen bytes of the newer version at newerPos stand
// for olderLen bytes of the older one at olderPos.  The older bytes are the
// first olderLen bytes of buffOld (buffered 0), or the first buffered bytes
// of buffOld followed by the rest of the older file.  Returns 0, or -1 with
// the end state set.
static int todiff(long newerPos, long olderPos, long newerLen, long olderLen, long buffered) {
    (void)newerPos;  // not stored: the merge derives it
    if (newerLen > dc.max_resyn || olderLen > dc.max_resyn) {
        dc.fatal = 3;
        return -1;
    }
    dc.dsize += recordSize(newerLen, olderLen);
    if (dc.dsize > dc.slimit) {
        dc.fatal = 3;
        return -1;
    }
    Writer *w = dc.diff_fd;
    putRecordHead(w, olderPos, newerLen, olderLen);
    if (olderLen != 0) {
        if (buffered == 0) {
            writerPut(w, dc.buffOld, static_cast<size_t>(olderLen));
        } else {
            long first = buffered < olderLen ? buffered : olderLen;
            writerPut(w, dc.buffOld, static_cast<size_t>(first));
            for (long rest = olderLen - first; rest > 0;) {
                unsigned char chunk[4096];
                size_t want = rest < static_cast<long>(sizeof chunk) ? static_cast<size_t>(rest) : sizeof chunk;
                size_t got = fread(chunk, 1, want, dc.OldFD.fp);
                if (got == 0) {
                    dc.fatal = 4;  // the older file is shorter than measured
                    return -1;
                }
                writerPut(w, chunk, got);
                rest -= static_cast<long>(got);
            }
        }
    }
    if (w->failed) {
        dc.fatal = 2;
        return -1;
    }
    dc.records++;
    return 0;
}

// The search step: the window at window (of one side) among offsets 0 to
// last of the other side's buffer, plain or through that side's index.
static inline int search(const unsigned char *window, const unsigned char *buffer, int last,
                         const GramIndex *index) {
    if (!dc.indexed) return halfsearch(window, buffer, last);
    return indexFind(index, window);
}

// Compares the two versions and writes the records of their differences;
// leaves the end state in dc.fatal.
static void diff() {
    const int R = Resync_len;
    const int T = dc.max_resyn;
    FILE *fn = dc.NewFD.fp;
    FILE *fo = dc.OldFD.fp;
    const long newSize = dc.NewFD.size, oldSize = dc.OldFD.size;
    unsigned char *bn = dc.buffNew, *bo = dc.buffOld;
    long pn = -1, po = -1;
    for (;;) {
        int cn = getc_unlocked(fn);
        int co = getc_unlocked(fo);
        pn++;
        po++;
        if (cn != EOF && co != EOF && cn == co) continue;
        if (cn == EOF && co == EOF) {
            dc.fatal = 1;
            return;
        }
        bool newEnd = cn == EOF, oldEnd = co == EOF;
        if (newEnd) pn = newSize;
        if (oldEnd) po = oldSize;
        bn[0] = static_cast<unsigned char>(cn);
        bo[0] = static_cast<unsigned char>(co);
        if (newSize - pn < R || oldSize - po < R) {
            // The tail: what remains of either side is shorter than a window.
            long n = newEnd ? 0 : newSize - pn;
            int rc = oldEnd ? todiff(pn, po, n, 0, 0) : todiff(pn, po, n, oldSize - po, 1);
            if (rc == 0) dc.fatal = 1;
            return;
        }
        for (int k = 1; k < R; k++) {
            bn[k] = static_cast<unsigned char>(getc_unlocked(fn));
            bo[k] = static_cast<unsigned char>(getc_unlocked(fo));
        }
        if (dc.indexed) {
            indexReset(&dc.newIndex);
            indexReset(&dc.oldIndex);
            indexAdd(&dc.newIndex, bn, 0);
            indexAdd(&dc.oldIndex, bo, 0);
        }
        int j = 0, i = 0;
        do {
            int c = getc_unlocked(fn);
            if (c == EOF) {
                if (todiff(pn, po, newSize - pn, oldSize - po, i + R) == 0) dc.fatal = 1;
                return;
            }
            j++;
            bn[j + R - 1] = static_cast<unsigned char>(c);
            if (dc.indexed) indexAdd(&dc.newIndex, bn + j, j);
            int k = search(bn + j, bo, i, &dc.oldIndex);
            if (k) {
                long off = k - 1;
                if (todiff(pn, po, j, off, 0) == 0) {
                    if (fseek(fo, po + off + R, SEEK_SET) != 0) dc.fatal = 4;
                    po = po + off + R - 1;
                    pn = pn + j + R - 1;
                }
                break;
            }
            c = getc_unlocked(fo);
            if (c == EOF) {
                if (todiff(pn, po, newSize - pn, oldSize - po, 0) == 0) dc.fatal = 1;
                break;
            }
            i++;
            bo[i + R - 1] = static_cast<unsigned char>(c);
            if (dc.indexed) indexAdd(&dc.oldIndex, bo + i, i);
            k = search(bo + i, bn, j, &dc.newIndex);
            if (k) {
                long off = k - 1;
                if (todiff(pn, po, off, i, 0) == 0) {
                    if (fseek(fn, pn + off + R, SEEK_SET) != 0) dc.fatal = 4;
                    pn = pn + off + R - 1;
                    po = po + i + R - 1;
                }
                break;
            }
        } while (i < T);
        if (i >= T && dc.fatal == 0) dc.fatal = 3;
        if (dc.fatal) return;
    }
}

// ---------------------------------------------------------------------------
// The aligned computation: both versions in memory, the edit script as the
// runs of equal bytes that the delta does not store.

namespace {

// A run of len equal bytes at newer offset n and older offset o.
struct Match {
    long n, o, len;
};

// A part of both versions still to be aligned ([nLo, nHi) of the newer,
// [oLo, oHi) of the older) and the window length that anchors it.
struct Span {
    long nLo, nHi, oLo, oHi;
    int k;
};

// One window of the anchor table: its hash, how often it occurs in each
// part (counted up to 2) and where it occurs.
struct GramSlot {
    uint64_t hash;
    int32_t posN, posO;
    uint8_t countN, countO;
};

constexpr int kFirstWindow = 32;          // window length of the first anchoring
constexpr int kLastWindow = 4;            // the shortest window that anchors
constexpr long kMaxWindows = 1L << 19;    // windows kept per anchoring (sampled above)
constexpr long kExactCells = 1L << 18;    // parts up to this many cells are aligned exactly
constexpr long kBand = 64;               // half the width of the band of a part without anchors
constexpr long kBandFirstCells = 1L << 20; // bands up to this size are aligned before anchoring
constexpr long kBandCells = 1L << 23;     // the largest band aligned
constexpr long kBandWidth = 4096;         // the widest band aligned
constexpr long kMaxAligned = 1L << 26;    // larger versions get the forward search only
constexpr long kWorkPerByte = 64;         // bytes hashed per byte of the versions, at most
constexpr uint64_t kHashBase = 0x100000001b3ULL;

}  // namespace

// Mixes a window hash for the table index and the sampling.
static inline uint64_t gramMix(uint64_t h) {
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return h;
}

// Hashes of the k-byte windows of p[0 .. len): calls take(offset, hash) for
// each window.
template <typename Take>
static void eachGram(const unsigned char *p, long len, int k, Take take) {
    if (len < k) return;
    uint64_t h = 0, top = 1;
    for (int t = 0; t < k; t++) {
        h = h * kHashBase + p[t];
        if (t > 0) top *= kHashBase;
    }
    for (long i = 0;; i++) {
        take(i, h);
        if (i + k >= len) break;
        h = (h - p[i] * top) * kHashBase + p[i + k];
    }
}

// The anchors of span s with windows of k bytes: windows that occur exactly
// once in the span's newer part and once in its older part, as the longest
// chain that increases in both versions, into chain (offsets in the whole
// versions, len k).  A span with more windows than the table keeps is
// sampled by hash, which picks the same windows on both sides.
static void spanAnchors(const unsigned char *A, const unsigned char *B, const Span &s, int k,
                        std::vector<Match> *chain) {
    chain->clear();
    long wn = s.nHi - s.nLo - k + 1, wo = s.oHi - s.oLo - k + 1;
    if (wn <= 0 || wo <= 0) return;
    uint64_t step = wn > kMaxWindows ? static_cast<uint64_t>((wn + kMaxWindows - 1) / kMaxWindows) : 1;
    long expected = wn / static_cast<long>(step) + 1;
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(expected)) size <<= 1;
    std::vector<GramSlot> table(size, GramSlot{0, 0, 0, 0, 0});
    size_t mask = size - 1;
    auto slotOf = [&](uint64_t h) -> GramSlot * {
        size_t at = static_cast<size_t>(gramMix(h)) & mask;
        while (table[at].countN != 0 && table[at].hash != h) at = (at + 1) & mask;
        return &table[at];
    };
    auto kept = [&](uint64_t h) { return step == 1 || (gramMix(h) >> 40) % step == 0; };
    size_t used = 0;
    eachGram(A + s.nLo, s.nHi - s.nLo, k, [&](long i, uint64_t h) {
        if (!kept(h)) return;
        GramSlot *g = slotOf(h);
        if (g->countN == 0) {
            if (4 * used >= 3 * size) return;  // the table is full enough: later windows are left out
            used++;
            g->hash = h;
            g->posN = static_cast<int32_t>(s.nLo + i);
        }
        if (g->countN < 2) g->countN++;
    });
    std::vector<Match> found;  // in increasing older offset
    eachGram(B + s.oLo, s.oHi - s.oLo, k, [&](long j, uint64_t h) {
        if (!kept(h)) return;
        GramSlot *g = slotOf(h);
        if (g->countN != 1) return;
        if (g->countO < 2) g->countO++;
        g->posO = static_cast<int32_t>(s.oLo + j);
    });
    eachGram(B + s.oLo, s.oHi - s.oLo, k, [&](long j, uint64_t h) {
        if (!kept(h)) return;
        GramSlot *g = slotOf(h);
        if (g->countN == 1 && g->countO == 1 && g->posO == s.oLo + j &&
            memcmp(A + g->posN, B + s.oLo + j, static_cast<size_t>(k)) == 0)
            found.push_back(Match{g->posN, s.oLo + j, k});
    });
    if (found.empty()) return;
    // The longest chain with increasing newer offsets (patience sorting).
    std::vector<long> tails, before(found.size(), -1);
    for (size_t x = 0; x < found.size(); x++) {
        size_t lo = 0, hi = tails.size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (found[static_cast<size_t>(tails[mid])].n < found[x].n)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > 0) before[x] = tails[lo - 1];
        if (lo == tails.size())
            tails.push_back(static_cast<long>(x));
        else
            tails[lo] = static_cast<long>(x);
    }
    for (long x = tails.back(); x >= 0; x = before[static_cast<size_t>(x)]) chain->push_back(found[static_cast<size_t>(x)]);
    std::reverse(chain->begin(), chain->end());
}

// The cheapest edit script, in stored bytes, between the newer bytes a[0 ..
// n) and the older bytes b[0 .. m), whose places in the whole versions are
// nOff and oOff, among the scripts that keep within the band dLo <= j - i
// <= dHi (i newer and j older bytes consumed; the band holds 0 and m - n):
// appends its runs of equal bytes to out.  The table has 4 states per cell:
// after a run of equal bytes (M), inside a difference that so far holds
// older bytes only (O), newer bytes only (N) or both (B).
static void exactAlign(const unsigned char *a, long n, const unsigned char *b, long m, long nOff, long oOff,
                       long dLo, long dHi, std::vector<Match> *out) {
    assert(dLo <= 0 && dLo <= m - n && dHi >= 0 && dHi >= m - n);
    const long INF = LONG_MAX / 4;
    const long width = dHi - dLo + 1;
    std::vector<long> prev(4 * static_cast<size_t>(m + 1), INF), cur(4 * static_cast<size_t>(m + 1), INF);
    std::vector<unsigned char> from(static_cast<size_t>((n + 1) * width), 0);
    enum { M = 0, O = 1, N = 2, B = 3 };
    for (long i = 0; i <= n; i++) {
        long jLo = i + dLo < 0 ? 0 : i + dLo, jHi = i + dHi > m ? m : i + dHi;
        if (jLo > 0)
            for (int t = 0; t < 4; t++) cur[4 * static_cast<size_t>(jLo - 1) + t] = INF;  // left of the band
        for (long j = jLo; j <= jHi; j++) {
            long *c = &cur[4 * static_cast<size_t>(j)];
            unsigned char f = 0;
            c[M] = c[O] = c[N] = c[B] = INF;
            if (i == 0 && j == 0) {
                c[M] = 0;
                from[static_cast<size_t>(-dLo)] = 0;
                continue;
            }
            if (i > 0 && j > 0 && a[i - 1] == b[j - 1]) {
                const long *d = &prev[4 * static_cast<size_t>(j - 1)];
                int best = M;
                for (int t = O; t <= B; t++)
                    if (d[t] < d[best]) best = t;
                c[M] = d[best];
                f |= static_cast<unsigned char>(best);
            }
            if (j > 0) {  // one more older byte
                const long *l = &cur[4 * static_cast<size_t>(j - 1)];
                if (l[M] + 10 <= l[O] + 1) {
                    c[O] = l[M] + 10;
                } else {
                    c[O] = l[O] + 1;
                    f |= 1 << 2;
                }
                if (l[N] + 5 <= l[B] + 1) {
                    c[B] = l[N] + 5;  // 0 in bits 4-5
                } else {
                    c[B] = l[B] + 1;
                    f |= 1 << 4;
                }
            }
            if (i > 0 && j <= i - 1 + dHi) {  // one more newer byte (the cell above is in the band)
                const long *u = &prev[4 * static_cast<size_t>(j)];
                if (u[M] + 9 <= u[N]) {
                    c[N] = u[M] + 9;
                } else {
                    c[N] = u[N];
                    f |= 1 << 3;
                }
                if (u[O] + 4 < c[B]) {
                    c[B] = u[O] + 4;
                    f = static_cast<unsigned char>((f & ~0x30) | (2 << 4));
                }
                if (u[B] < c[B]) {
                    c[B] = u[B];
                    f = static_cast<unsigned char>((f & ~0x30) | (3 << 4));
                }
            }
            from[static_cast<size_t>(i * width + (j - i - dLo))] = f;
        }
        std::swap(prev, cur);
    }
    const long *last = &prev[4 * static_cast<size_t>(m)];
    int state = M;
    for (int t = O; t <= B; t++)
        if (last[t] < last[state]) state = t;
    // Back from the end; runs come out last first.
    std::vector<Match> runs;
    long i = n, j = m;
    while (i > 0 || j > 0) {
        unsigned char f = from[static_cast<size_t>(i * width + (j - i - dLo))];
        switch (state) {
        case M:
            if (!runs.empty() && runs.back().n == nOff + i && runs.back().o == oOff + j) {
                runs.back().n--;
                runs.back().o--;
                runs.back().len++;
            } else {
                runs.push_back(Match{nOff + i - 1, oOff + j - 1, 1});
            }
            state = f & 3;
            i--;
            j--;
            break;
        case O:
            state = (f >> 2) & 1 ? O : M;
            j--;
            break;
        case N:
            state = (f >> 3) & 1 ? N : M;
            i--;
            break;
        default: {
            int w = (f >> 4) & 3;
            if (w <= 1) {
                state = w == 0 ? N : B;
                j--;
            } else {
                state = w == 2 ? O : B;
                i--;
            }
            break;
        }
        }
    }
    out->insert(out->end(), runs.rbegin(), runs.rend());
}

// Aligns the newer bytes A[0 .. na) with the older bytes B[0 .. nb): the
// runs of equal bytes of the edit script, in increasing order, into out.
static void alignVersions(const unsigned char *A, long na, const unsigned char *B, long nb,
                          std::vector<Match> *out) {
    std::vector<Span> todo{Span{0, na, 0, nb, kFirstWindow}};
    long work = kWorkPerByte * (na + nb + 1);  // what the anchoring may still hash
    std::vector<Match> chain;
    while (!todo.empty()) {
        Span s = todo.back();
        todo.pop_back();
        long p = 0;
        while (s.nLo + p < s.nHi && s.oLo + p < s.oHi && A[s.nLo + p] == B[s.oLo + p]) p++;
        if (p > 0) out->push_back(Match{s.nLo, s.oLo, p});
        s.nLo += p;
        s.oLo += p;
        long q = 0;
        while (s.nHi - q > s.nLo && s.oHi - q > s.oLo && A[s.nHi - q - 1] == B[s.oHi - q - 1]) q++;
        if (q > 0) out->push_back(Match{s.nHi - q, s.oHi - q, q});
        s.nHi -= q;
        s.oHi -= q;
        long n = s.nHi - s.nLo, m = s.oHi - s.oLo;
        if (n == 0 || m == 0) continue;
        if ((n + 1) * (m + 1) <= kExactCells) {
            exactAlign(A + s.nLo, n, B + s.oLo, m, s.nLo, s.oLo, -n, m, out);
            continue;
        }
        // The band along the part's diagonals: the ends of the part
        // correspond, and so, give or take its difference in length, do the
        // bytes between them.
        long dLo = (m - n < 0 ? m - n : 0) - kBand, dHi = (m - n > 0 ? m - n : 0) + kBand;
        if (dLo < -n) dLo = -n;
        if (dHi > m) dHi = m;
        long bandCells = dHi - dLo + 1 <= kBandWidth ? (n + 1) * (dHi - dLo + 1) : LONG_MAX;
        if (bandCells <= kBandFirstCells) {
            exactAlign(A + s.nLo, n, B + s.oLo, m, s.nLo, s.oLo, dLo, dHi, out);
            continue;
        }
        chain.clear();
        for (; s.k >= kLastWindow && work > 0; s.k /= 2) {
            work -= 2 * (n + m);
            spanAnchors(A, B, s, s.k, &chain);
            if (!chain.empty()) break;
        }
        if (chain.empty()) {
            // No anchor: a larger band, or one difference when even that
            // is too large.
            if (bandCells <= kBandCells) exactAlign(A + s.nLo, n, B + s.oLo, m, s.nLo, s.oLo, dLo, dHi, out);
            continue;
        }
        long curN = s.nLo, curO = s.oLo;
        for (const Match &a : chain) {
            if (a.n < curN || a.o < curO) continue;  // within the run of an earlier anchor
            long back = 0, fwd = a.len;
            while (a.n - back > curN && a.o - back > curO && A[a.n - back - 1] == B[a.o - back - 1]) back++;
            while (a.n + fwd < s.nHi && a.o + fwd < s.oHi && A[a.n + fwd] == B[a.o + fwd]) fwd++;
            if (a.n - back > curN || a.o - back > curO)
                todo.push_back(Span{curN, a.n - back, curO, a.o - back, s.k});
            out->push_back(Match{a.n - back, a.o - back, back + fwd});
            curN = a.n + fwd;
            curO = a.o + fwd;
        }
        if (curN < s.nHi || curO < s.oHi) todo.push_back(Span{curN, s.nHi, curO, s.oHi, s.k});
    }
    std::sort(out->begin(), out->end(), [](const Match &x, const Match &y) { return x.n < y.n; });
}

// Drops the runs of equal bytes that cost more than they save: a short run
// between two differences is stored as part of one difference when that
// takes fewer bytes and the difference stays within the threshold T.
static void joinDifferences(std::vector<Match> *runs, long na, long nb, long T) {
    std::vector<Match> kept;
    long endN = 0, endO = 0;
    for (size_t x = 0; x < runs->size(); x++) {
        const Match &r = (*runs)[x];
        long nextN = x + 1 < runs->size() ? (*runs)[x + 1].n : na;
        long nextO = x + 1 < runs->size() ? (*runs)[x + 1].o : nb;
        long nb0 = r.n - endN, ob0 = r.o - endO;
        long na1 = nextN - r.n - r.len, oa1 = nextO - r.o - r.len;
        long joinedN = nb0 + r.len + na1, joinedO = ob0 + r.len + oa1;
        if (r.len > 0 && recordSize(joinedN, joinedO) < recordSize(nb0, ob0) + recordSize(na1, oa1) &&
            joinedN <= T && joinedO <= T)
            continue;
        if (r.len > 0) kept.push_back(r);
        endN = r.n + r.len;
        endO = r.o + r.len;
    }
    runs->swap(kept);
}

// The stored size of the script whose runs of equal bytes are runs, or -1
// when a difference exceeds the threshold T or the script exceeds limit.
// The runs are checked as well: in order in both versions, and each one
// equal bytes of A and B, so that the script gives B back from A.
static long scriptSize(const std::vector<Match> &runs, const unsigned char *A, long na, const unsigned char *B,
                       long nb, long T, long limit, long *records) {
    long size = 0, endN = 0, endO = 0;
    *records = 0;
    for (size_t x = 0; x <= runs.size(); x++) {
        long n = x < runs.size() ? runs[x].n : na, o = x < runs.size() ? runs[x].o : nb;
        if (n < endN || o < endO) return -1;
        if (x < runs.size() && (runs[x].len <= 0 || n + runs[x].len > na || o + runs[x].len > nb ||
                                memcmp(A + n, B + o, static_cast<size_t>(runs[x].len)) != 0))
            return -1;
        long dn = n - endN, dO = o - endO;
        if (dn > T || dO > T) return -1;
        size += recordSize(dn, dO);
        if (dn != 0 || dO != 0) ++*records;
        if (size > limit) return -1;
        if (x < runs.size()) {
            endN = n + runs[x].len;
            endO = o + runs[x].len;
        }
    }
    return size;
}

// Writes the script whose runs of equal bytes are runs: one record for each
// difference between them, its data the older bytes from B.
static void writeScript(Writer *w, const std::vector<Match> &runs, long na, const unsigned char *B, long nb) {
    long endN = 0, endO = 0;
    for (size_t x = 0; x <= runs.size(); x++) {
        long n = x < runs.size() ? runs[x].n : na, o = x < runs.size() ? runs[x].o : nb;
        long dn = n - endN, dO = o - endO;
        if (dn != 0 || dO != 0) {
            putRecordHead(w, endO, dn, dO);
            writerPut(w, B + endO, static_cast<size_t>(dO));
        }
        if (x < runs.size()) {
            endN = n + runs[x].len;
            endO = o + runs[x].len;
        }
    }
}

// Reads the whole of side into a new buffer (caller frees); NULL when it is
// too large, memory is short or the file reads short.  The stream is left
// at its start.
static unsigned char *loadSide(DeltaSide *side) {
    if (side->size > kMaxAligned) return nullptr;
    unsigned char *p = static_cast<unsigned char *>(malloc(static_cast<size_t>(side->size) + 1));
    if (p == nullptr) return nullptr;
    size_t got = fread(p, 1, static_cast<size_t>(side->size), side->fp);
    if (fseek(side->fp, 0, SEEK_SET) != 0 || got != static_cast<size_t>(side->size)) {
        free(p);
        return nullptr;
    }
    return p;
}

// The aligned script of the newer bytes A and the older bytes B (the sizes
// of the delta context), within the threshold rules, into runs; its stored
// size and records, or -1 when there is none (a rule broken, memory short).
static long alignedScript(const unsigned char *A, const unsigned char *B, std::vector<Match> *runs,
                          long *records) {
    try {
        alignVersions(A, dc.NewFD.size, B, dc.OldFD.size, runs);
        joinDifferences(runs, dc.NewFD.size, dc.OldFD.size, dc.max_resyn);
        return scriptSize(*runs, A, dc.NewFD.size, B, dc.OldFD.size, dc.max_resyn, dc.slimit, records);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

// The smallest stored size that a script of the delta format reaches
// between newerFile and olderFile, among the scripts that stay within band
// bytes of the diagonals of the two versions, with no threshold: a bound
// for the benchmark on how close bindiff comes to what the format allows.
// Returns -1 when a file cannot be read or memory is short.
long bindiffBandOptimum(const char *newerFile, const char *olderFile, long band) {
    DeltaSide n{}, o{};
    long size = -1;
    if (file_open(&n, newerFile) == 0 && file_open(&o, olderFile) == 0) {
        unsigned char *A = loadSide(&n), *B = A ? loadSide(&o) : nullptr;
        if (A && B) {
            long na = n.size, nb = o.size, records = 0;
            long dLo = (nb - na < 0 ? nb - na : 0) - band, dHi = (nb - na > 0 ? nb - na : 0) + band;
            if (dLo < -na) dLo = -na;
            if (dHi > nb) dHi = nb;
            try {
                std::vector<Match> runs;
                exactAlign(A, na, B, nb, 0, 0, dLo, dHi, &runs);
                size = scriptSize(runs, A, na, B, nb, LONG_MAX, LONG_MAX, &records);
            } catch (const std::bad_alloc &) {
                size = -1;
            }
        }
        free(A);
        free(B);
    }
    if (n.fp) fclose(n.fp);
    if (o.fp) fclose(o.fp);
    return size;
}

// The threshold from TAVO_BINARY_THRESHOLD: the default when unset; a value
// that is not a whole number from 0 on is logged (1664) and the default used.
int vcBinaryThreshold() {
    char *value = env("TAVO_BINARY_THRESHOLD");
    if (value == nullptr) return VC_BINARY_THRESHOLD_DEFAULT;
    errno = 0;
    char *end;
    long n = strtol(value, &end, 10);
    int threshold = VC_BINARY_THRESHOLD_DEFAULT;
    if (errno != 0 || end == value || *end != '\0' || n < 0 || n > INT_MAX / 4)
        error(msgGet(1664, value));
    else
        threshold = static_cast<int>(n);
    free(value);
    return threshold;
}

void bindiffUsePlainSearch(int plain) { dc.plain = plain ? 1 : 0; }

BinDiffStats bindiffLastStats() { return BinDiffStats{dc.records, dc.dsize, dc.fatal}; }

// Closes what a delta computation opened and frees its buffers.
static void bindiffEnd() {
    if (dc.NewFD.fp) fclose(dc.NewFD.fp);
    if (dc.OldFD.fp) fclose(dc.OldFD.fp);
    dc.NewFD.fp = dc.OldFD.fp = nullptr;
    free(dc.buffNew);
    free(dc.buffOld);
    dc.buffNew = dc.buffOld = nullptr;
    if (dc.indexed) {
        indexFree(&dc.newIndex);
        indexFree(&dc.oldIndex);
        dc.indexed = false;
    }
}

// Computes the reverse delta that turns newerFile into olderFile and writes
// it to deltaPath (mode 0644).  Returns 0 when the delta was written; 1 when
// none was made (threshold 0, threshold reached, or a version too large for
// the record format); -1 after appending 1675, 1676, 1677 or 1678.
int bindiff(const char *newerFile, const char *olderFile, const char *deltaPath, char *msg) {
    dc.records = 0;
    dc.dsize = 0;
    dc.fatal = 0;
    dc.max_resyn = vcBinaryThreshold();
    if (dc.max_resyn == 0) return 1;

    char temp[VC_PATH_SIZE];
    snprintf(temp, sizeof temp, "%s", deltaPath);
    if (getTempName(deltaPath, temp) != 0) {
        msgLoad(msg, 1677, temp);
        return -1;
    }
    int fd = open(temp, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        unlink(temp);
        msgLoad(msg, 1677, temp);
        return -1;
    }
    if (file_open(&dc.NewFD, newerFile) != 0 || file_open(&dc.OldFD, olderFile) != 0) {
        msgLoad(msg, 1677, dc.NewFD.fp ? olderFile : newerFile);
        bindiffEnd();
        close(fd);
        unlink(temp);
        return -1;
    }
    if (dc.NewFD.size > INT32_MAX || dc.OldFD.size > INT32_MAX) {
        bindiffEnd();  // positions would not fit the record: keep full copies
        close(fd);
        unlink(temp);
        return 1;
    }
    dc.slimit = static_cast<long>(0.75 * static_cast<double>(dc.OldFD.size));
    dc.buffNew = static_cast<unsigned char *>(malloc(static_cast<size_t>(dc.max_resyn) + 8));
    dc.buffOld = static_cast<unsigned char *>(malloc(static_cast<size_t>(dc.max_resyn) + 8));
    if (dc.buffNew == nullptr || dc.buffOld == nullptr) {
        msgLoad(msg, 1678);
        bindiffEnd();
        close(fd);
        unlink(temp);
        return -1;
    }
    dc.indexed = false;
    if (!dc.plain) {
        dc.indexed = indexAlloc(&dc.newIndex, dc.max_resyn) && indexAlloc(&dc.oldIndex, dc.max_resyn);
        if (!dc.indexed) {
            indexFree(&dc.newIndex);
            indexFree(&dc.oldIndex);
        }
    }
    // The aligned script first, then the forward search; the shorter one is
    // kept.  Versions that do not fit in memory get the forward search only.
    std::vector<Match> runs;
    long alignedSize = -1, alignedRecords = 0;
    unsigned char *A = loadSide(&dc.NewFD);
    unsigned char *B = A ? loadSide(&dc.OldFD) : nullptr;
    if (A && B) alignedSize = alignedScript(A, B, &runs, &alignedRecords);

    static Writer writer;
    writerInit(&writer, fd);
    dc.diff_fd = &writer;

    diff();

    if (alignedSize >= 0 && (dc.fatal == 3 || (dc.fatal == 1 && alignedSize < dc.dsize))) {
        // Whatever the forward search wrote is replaced.
        if (lseek(fd, 0, SEEK_SET) != 0 || ftruncate(fd, 0) != 0) {
            writer.failed = true;
        } else {
            writerInit(&writer, fd);
            writeScript(&writer, runs, dc.NewFD.size, B, dc.OldFD.size);
        }
        dc.fatal = 1;
        dc.dsize = alignedSize;
        dc.records = alignedRecords;
    }
    free(A);
    free(B);

    if (dc.fatal == 1) writerFlush(&writer);
    if (close(fd) != 0) writer.failed = true;
    if (dc.fatal == 1 && writer.failed) dc.fatal = 2;
    bindiffEnd();
    switch (dc.fatal) {
    case 2:
        msgLoad(msg, 1675, temp);
        unlink(temp);
        return -1;
    case 3:
        error(msgGet(1640));
        unlink(temp);
        return 1;
    case 4:
        msgLoad(msg, 1676, olderFile);
        unlink(temp);
        return -1;
    default:
        break;
    }
    // The mode of the file made here only; the name it replaces must be a
    // regular file (or nothing).
    if (chmod(temp, 0644) != 0 || vcOutputRefused(deltaPath) != 0 || rename(temp, deltaPath) != 0) {
        error(msgGet(110, errnoText(errno), "rename"));
        msgLoad(msg, 1675, temp);
        unlink(temp);
        return -1;
    }
    return 0;
}

// Reads a 32-bit integer (most significant byte first) from f.  Returns 1,
// 0 at the end of the file, -1 when the file ends inside the integer.
static int readInt(FILE *f, long *v) {
    unsigned char b[4];
    size_t got = fread(b, 1, 4, f);
    if (got == 0) return 0;
    if (got < 4) return -1;
    *v = static_cast<int32_t>((static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                              (static_cast<uint32_t>(b[2]) << 8) | b[3]);
    return 1;
}

// Copies n bytes from in to w (w NULL: skips them).  Returns 0; 6 when in
// ends first; 2 when the output cannot be written.
static int copyBytes(FILE *in, Writer *w, long n) {
    unsigned char chunk[65536];
    while (n > 0) {
        size_t want = n < static_cast<long>(sizeof chunk) ? static_cast<size_t>(n) : sizeof chunk;
        size_t got = fread(chunk, 1, want, in);
        if (got == 0) return 6;
        if (w) {
            writerPut(w, chunk, got);
            if (w->failed) return 2;
        }
        n -= static_cast<long>(got);
    }
    return 0;
}

// Applies the reverse delta deltaPath to newerFile and leaves the older
// version at outputPath (mode 0644), written under a unique name beside it
// and renamed.  Returns 0; 1 out of memory; 2 write failure; 3 newerFile
// cannot be opened; 4 the temporary output cannot be made; 5 deltaPath
// cannot be opened; 6 the delta does not fit the newer file.
int binmerge(const char *newerFile, const char *outputPath, const char *deltaPath) {
    FILE *nf = openRegular(newerFile);
    if (nf == nullptr) return 3;
    char temp[VC_PATH_SIZE];
    if (getTempName(outputPath, temp) != 0) {
        fclose(nf);
        return 4;
    }
    int fd = open(temp, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        fclose(nf);
        unlink(temp);
        return 4;
    }
    FILE *df = openRegular(deltaPath);
    if (df == nullptr) {
        fclose(nf);
        close(fd);
        unlink(temp);
        return 5;
    }
    struct stat st;
    long newerSize = fstat(fileno(nf), &st) == 0 ? static_cast<long>(st.st_size) : 0;
    static Writer writer;
    writerInit(&writer, fd);
    long consumed = 0, skipped = 0, added = 0;
    int rc = 0;
    for (;;) {
        long position, length, newerCount = 0;
        int r = readInt(df, &position);
        if (r == 0) break;
        int op = -1;
        if (r < 0 || readInt(df, &length) != 1 || (op = fgetc(df)) == EOF ||
            (op == 2 && readInt(df, &newerCount) != 1)) {
            rc = 6;
            break;
        }
        long copy = position + skipped - consumed - added;
        if (copy < 0) {
            rc = 6;
            break;
        }
        if (copy > 0 && (rc = copyBytes(nf, &writer, copy)) != 0) break;
        consumed += copy;
        if (op == 0) {
            if (length < 0 || (rc = copyBytes(nf, nullptr, length)) != 0) {
                rc = 6;
                break;
            }
            consumed += length;
            skipped += length;
        } else if (op == 1 || op == 2) {
            if (op == 2) {
                if (newerCount < 0 || copyBytes(nf, nullptr, newerCount) != 0) {
                    rc = 6;
                    break;
                }
                consumed += newerCount;
                skipped += newerCount;
            }
            if (length < 0) {
                rc = 6;
                break;
            }
            if ((rc = copyBytes(df, &writer, length)) != 0) break;
            added += length;
        } else {
            rc = 6;
            break;
        }
    }
    if (rc == 0) {
        long rest = newerSize - consumed;
        if (rest < 0)
            rc = 6;
        else
            rc = copyBytes(nf, &writer, rest);
    }
    if (rc == 0) {
        writerFlush(&writer);
        if (writer.failed) rc = 2;
    }
    fclose(nf);
    fclose(df);
    if (close(fd) != 0 && rc == 0) rc = 2;
    if (rc != 0) {
        unlink(temp);
        return rc;
    }
    if (chmod(temp, 0644) != 0 || vcOutputRefused(outputPath) != 0 || rename(temp, outputPath) != 0) {
        unlink(temp);
        return 2;
    }
    return fileIsThere(outputPath) ? 0 : 2;
}
