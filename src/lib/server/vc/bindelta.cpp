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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Opens path for reading into side and measures it.  Returns 0 or -1.
static int file_open(DeltaSide *side, const char *path) {
    vcCopyText(side->path, path, sizeof side->path);
    side->fp = fopen(path, "re");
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
    dc.dsize += olderLen == 0 ? 9 : 9 + olderLen + (newerLen != 0 ? 4 : 0);
    if (dc.dsize > dc.slimit) {
        dc.fatal = 3;
        return -1;
    }
    Writer *w = dc.diff_fd;
    int op = olderLen == 0 ? 0 : (newerLen == 0 ? 1 : 2);
    writerPutInt(w, olderPos);
    writerPutInt(w, olderLen > 0 ? olderLen : newerLen);
    unsigned char opByte = static_cast<unsigned char>(op);
    writerPut(w, &opByte, 1);
    if (op == 2) writerPutInt(w, newerLen);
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
    static Writer writer;
    writerInit(&writer, fd);
    dc.diff_fd = &writer;

    diff();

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
    FILE *nf = fopen(newerFile, "re");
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
    FILE *df = fopen(deltaPath, "re");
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
