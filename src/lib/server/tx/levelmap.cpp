// levelmap.cpp - the level maps: the text file maps/<release>/<level>
// below the family home that records which version of every file of the
// release a committed level stands for.  The level commit writes it once,
// in the database transaction of the commit; the level extraction reads it
// back, whole or only the lines of the files the level changed.
//
// One line per file, "<path> <version id> <file id> <type word>": first
// every live file of the release ("noDelta" unless the level changed it,
// else the type of the level's merged change), then every file the level
// deleted ("delete").  Runs in the worker; file-system failures are logged
// through the error routine (message 110 or 426) and returned, never
// fatal.  A map is made in memory and replaces maps/<release>/<level>
// whole through fileReplace (a temporary beside it, every write checked,
// synced, renamed, the directory synced), so a failed write leaves the map
// of an earlier attempt as it was and a killed worker never leaves half a
// map.  The reader takes the file whole within MAP_FILE_MAX bytes, without
// following a symbolic link and without waiting: a fifo, a device or a
// directory in a map's place is never opened, and is refused with message
// 1824 (the worker goes on; the extraction says the map is not valid).  The
// writer replaces a link in the map's place rather than write through it
// into the file it names.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "etc.h"
#include "msg.h"
#include "txfile.h"
#include "txlevel.h"
#include "txsteps.h"

namespace {

// The widest line the writer can produce: a path of FULL_PATH_SIZE - 1
// characters, two ids of at most 11 characters (a sign and ten digits),
// the longest type word ("noDelta", "recreate"), three blanks and the
// newline; the reader's buffer holds it with its terminator and one byte
// more, by which it knows a line that is longer.
constexpr int MAP_ID_CHARS = 11;
constexpr int MAP_TYPE_CHARS = 8;
constexpr int MAP_LINE_CHARS = (FULL_PATH_SIZE - 1) + 3 + 2 * MAP_ID_CHARS + MAP_TYPE_CHARS + 1;

// The largest map the reader takes and the writer makes: a million files of
// the widest line (a release holds far fewer; the ids are ints, and the
// worker's list of them costs more than the text).
constexpr size_t MAP_FILE_MAX = size_t{1000000} * MAP_LINE_CHARS;

// The map of the current write.
struct {
    std::string text;       // the lines of the map being written
    std::string finalPath;  // the file it replaces when it is whole
} map;

// The map directory and file of level in release.
std::string mapDir(const char *release) { return std::string(passwdHome()) + "/maps/" + release; }
std::string mapFile(const char *level, const char *release) { return mapDir(release) + "/" + level; }

// Ends the write of a map: with whole set, replaces maps/<release>/<level>
// with its lines (mode 0644; a symbolic link there is replaced, never
// written through); otherwise drops them.  A map larger than the reader
// takes is not written (EFBIG).  Returns 0, or -1 with errno when the map
// file is as it was.
int mapFinish(bool whole) {
    int rc = 0;
    if (whole && map.text.size() > MAP_FILE_MAX) rc = -1, errno = EFBIG;
    else if (whole) rc = fileReplace(map.finalPath.c_str(), map.text.data(), map.text.size(), 0644, FILE_REPLACE_NOFOLLOW);
    int e = errno;
    std::string().swap(map.text);
    errno = e;
    return rc;
}

// Starts the map of level in release, making maps/<release> with 0750.
// Returns 0, or 1 after logging message 110.
int mapInit(const char *level, const char *release) {
    if (!isPathComponent(level) || !isPathComponent(release)) {
        return error(msgGet(110, errnoText(EINVAL), "mapInit"));
    }
    if (makePath(mapDir(release).c_str(), 0750) != 0) return 1;
    map.finalPath = mapFile(level, release);
    map.text.clear();
    return 0;
}

// Reads the map whole into *text.  Returns 0; or 1 after logging message
// 1824 with the reason for a map that is no regular file or is larger than
// any map, message 110 when it cannot be read (missing among them).
int readMapFile(const char *level, const char *release, std::string *text) {
    if (!isPathComponent(level) || !isPathComponent(release)) {
        return error(msgGet(110, errnoText(EINVAL), "openMapFile"));
    }
    std::string path = mapFile(level, release);
    if (fileReadBounded(path.c_str(), MAP_FILE_MAX, text, FILE_READ_NOFOLLOW) == 0) return 0;
    int e = errno;
    std::string why;
    if (!fileReadRefusal(e, MAP_FILE_MAX, &why)) return error(msgGet(110, errnoText(e), "openMapFile"));
    return error(msgGet(1824, path.c_str(), why.c_str()));
}

// Adds one line to the map being made; returns 0, or -1 with ENOMEM.
int mapLine(const char *path, long versionId, long fileId, const char *type) {
    char ids[64];
    snprintf(ids, sizeof ids, " %ld %ld ", versionId, fileId);
    try {
        map.text.append(path).append(ids).append(type).append("\n");
    } catch (const std::bad_alloc &) {
        return errno = ENOMEM, -1;
    }
    return 0;
}

// Splits a map line (its newline removed) into its four fields, from the
// right so that the path is all that precedes the three last words.
// Returns 0, or 1 for a line that is not a map line.
int splitLine(char *line, char **path, long *versionId, long *fileId, char **type) {
    char *fields[3];
    for (int i = 2; i >= 0; i--) {
        char *blank = strrchr(line, ' ');
        if (blank == nullptr) return 1;
        *blank = '\0';
        fields[i] = blank + 1;
    }
    char *end;
    errno = 0;
    *versionId = strtol(fields[0], &end, 10);
    if (errno != 0 || end == fields[0] || *end != '\0') return 1;
    *fileId = strtol(fields[1], &end, 10);
    if (errno != 0 || end == fields[1] || *end != '\0') return 1;
    *path = line;
    *type = fields[2];
    return line[0] == '\0' ? 1 : 0;
}

}  // namespace

// Writes the level's map; see txlevel.h.
int mapWriteFull(const char *level, int releaseId, const char *release,
                 const std::vector<ChangeExtractViewRecord> &changes) {
    std::unordered_map<int, const char *> changed;  // file id -> type of its (first) entry
    for (const ChangeExtractViewRecord &c : changes) changed.emplace(c.fileId, c.type);
    char where[96];
    snprintf(where, sizeof where, "releaseId=%ld and not addDate is null and dropDate is null",
             static_cast<long>(releaseId));
    FileViewRecord row{};
    dbGetInit(TBL_FILEVIEW, where, &row);
    if (mapInit(level, release) != 0) {
        dbGetEnd();
        return 1;
    }
    int rc = 0;
    while (rc == 0 && dbGetNext() == 0) {
        auto hit = changed.find(row.id);
        rc = mapLine(row.pathName, row.versionId, row.id, hit == changed.end() ? "noDelta" : hit->second);
    }
    dbGetEnd();
    for (const ChangeExtractViewRecord &c : changes) {
        if (rc != 0) break;
        if (strcmp(c.type, "delete") == 0) rc = mapLine(c.pathName, c.versionId, c.fileId, "delete");
    }
    if (mapFinish(rc == 0) != 0 && rc == 0) rc = -1;
    if (rc != 0) error(msgGet(110, errnoText(errno), "mapWriteFull"));
    return rc;
}

// Reads the level's map into list; see txlevel.h.
int mapGetList(const char *level, const char *release, const char *deltaOnly, List *list) {
    std::string text;
    if (readMapFile(level, release, &text) != 0) return -1;
    bool skipNoDelta = deltaOnly != nullptr && strcmp(deltaOnly, "yes") == 0;
    char line[MAP_LINE_CHARS + 1];
    int count = 0, rc = 0;
    for (size_t at = 0; rc == 0 && at < text.size();) {
        size_t end = text.find('\n', at);
        // Longer than any line the writer makes, cut off, or holding a NUL.
        if (end == std::string::npos || end - at + 1 > MAP_LINE_CHARS || memchr(text.data() + at, '\0', end - at)) {
            rc = -2;
            break;
        }
        memcpy(line, text.data() + at, end - at);
        line[end - at] = '\0';
        at = end + 1;
        char *path, *type;
        long versionId, fileId;
        if (splitLine(line, &path, &versionId, &fileId, &type) != 0 ||
            strlen(path) >= sizeof(ChangeExtractViewRecord::pathName) ||
            strlen(type) >= sizeof(ChangeExtractViewRecord::type)) {
            rc = -2;
            break;
        }
        if (skipNoDelta && strcmp(type, "noDelta") == 0) continue;
        VersionRecord *version = static_cast<VersionRecord *>(calloc(1, sizeof(VersionRecord)));
        if (version == nullptr || dbgVersionGetById(version, static_cast<int>(versionId)) != 0) {
            free(version);
            rc = -2;
            break;
        }
        auto *entry = static_cast<ChangeExtractViewRecord *>(calloc(1, sizeof(ChangeExtractViewRecord)));
        entry->fileSourceId = version->sourceId;
        snprintf(entry->versionSID, sizeof entry->versionSID, "%s", version->SID);
        free(version);
        entry->fileId = static_cast<int>(fileId);
        snprintf(entry->pathName, sizeof entry->pathName, "%s", path);
        snprintf(entry->type, sizeof entry->type, "%s", type);
        listAppend(list, entry);
        count++;
    }
    return rc != 0 ? rc : count;
}
