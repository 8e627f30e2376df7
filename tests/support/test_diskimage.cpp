// test_diskimage.cpp - the power-cut model of the disk images: a snapshot
// taken without any sync holds only what a sync made durable, and the images
// leave nothing mounted, attached or on the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "diskimage.h"
#include "needs.h"
#include "sandbox.h"

namespace {

// The test's own directory in the sandbox, removed with its contents.
class DiskImageTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        std::string why;
        if (sandboxEnter(&why) != 0) TEST_CANNOT_RUN(why);
        std::string t = sandboxDir() + "/dimgXXXXXX";
        ASSERT_NE(mkdtemp(t.data()), nullptr) << strerror(errno);
        dir = t;
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

// Writes text to path, then syncs the file and its directory as asked.
// Returns 0 or errno.
int writeFile(const std::string &path, const std::string &text, bool syncFile, bool syncDir) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return errno;
    int err = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : errno;
    if (err == 0 && syncFile && fsync(fd) != 0) err = errno;
    close(fd);
    if (err == 0 && syncDir) {
        int d = open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        if (d < 0 || fsync(d) != 0) err = errno;
        if (d >= 0) close(d);
    }
    return err;
}

// The file's text, or "<absent>".
std::string readText(const std::string &path) {
    std::ifstream in(path);
    if (!in) return "<absent>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a power cut right after the writes leaves: only the synced survives,
// a new file whole or not at all, a replaced one as it was before its
// unsynced rename until another sync commits that rename.
TEST_F(DiskImageTest, SnapshotHoldsOnlyWhatWasSynced) {
    DiskImage img;
    ASSERT_EQ(diskImageMake(img, dir + "/mnt", 32), 0);
    const std::string m = img.mountPoint;
    // Durable first: the old version of a file that is replaced below.
    ASSERT_EQ(writeFile(m + "/replaced", "old text\n", true, true), 0);

    // Its bytes on a copy would say that the kernel's writeback ran
    // before the cut, and the cases below then prove nothing.
    ASSERT_EQ(diskImageCanaryWrite(m + "/canary"), 0);
    ASSERT_EQ(writeFile(m + "/unsynced", "never synced\n", false, false), 0);
    ASSERT_EQ(writeFile(m + "/replaced.new", "new text\n", false, false), 0);
    ASSERT_EQ(rename((m + "/replaced.new").c_str(), (m + "/replaced").c_str()), 0);
    ASSERT_EQ(diskImageSnapshot(img, dir + "/cut1"), 0);

    ASSERT_EQ(writeFile(m + "/synced", "synced text\n", true, true), 0);
    ASSERT_EQ(diskImageSnapshot(img, dir + "/cut2"), 0);

    struct Case {
        const char *copy, *file, *want, *alsoAllowed;
    } cases[] = {
        {"cut1", "unsynced", "<absent>", ""},
        {"cut1", "replaced", "old text\n", "old text\n"},
        {"cut1", "synced", "<absent>", "<absent>"},
        {"cut2", "synced", "synced text\n", "synced text\n"},
        // The sync above commits the journal with the rename in it, but
        // not the unsynced data it names: a power cut's classic empty file.
        {"cut2", "replaced", "", ""},
        // The same for a new file (its name may not be there yet).
        {"cut2", "unsynced", "", "<absent>"},
    };
    for (const char *copy : {"cut1", "cut2"}) {
        DiskImage after;
        ASSERT_EQ(diskImageMountCopy(dir + "/" + copy, dir + "/after", after), 0) << copy;
        EXPECT_FALSE(diskImageCanaryHeld(after.mountPoint + "/canary")) << copy << ": the cut held unsynced data";
        for (const Case &c : cases) {
            if (strcmp(c.copy, copy) != 0) continue;
            std::string got = readText(after.mountPoint + "/" + c.file);
            EXPECT_TRUE(got == c.want || got == c.alsoAllowed) << copy << " " << c.file << ": " << got;
        }
        diskImageRemove(after);
    }
    // What the live file system shows is all of it; a snapshot onto the
    // image's own backing file is refused, and the image stays whole.
    EXPECT_EQ(diskImageSnapshot(img, img.backing), EINVAL);
    EXPECT_EQ(readText(m + "/unsynced"), "never synced\n");
    diskImageRemove(img);
}

// Removing an image unmounts it, detaches its loop device and removes its
// backing file and the mount point it made; a directory put on an image
// keeps its contents, owner and mode and is there again afterwards.
TEST_F(DiskImageTest, RemoveLeavesNothing) {
    std::string over = dir + "/home";
    ASSERT_EQ(mkdir(over.c_str(), 0750), 0);
    ASSERT_EQ(chown(over.c_str(), 4321, 4321), 0);
    ASSERT_EQ(writeFile(over + "/kept", "kept\n", false, false), 0);

    DiskImage img;
    ASSERT_EQ(diskImageOver(img, over, 32), 0);
    EXPECT_EQ(img.mountPoint, over);
    struct stat st;
    ASSERT_EQ(stat(over.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(readText(over + "/kept"), "kept\n");
    EXPECT_NE(access((over + "/lost+found").c_str(), F_OK), 0);
    ASSERT_EQ(writeFile(over + "/onimage", "x", true, true), 0);

    DiskImage made;
    ASSERT_EQ(diskImageMake(made, dir + "/mnt", 32), 0);
    std::string backings[] = {img.backing, made.backing};
    std::string devs[] = {img.loopDev, made.loopDev};
    diskImageRemove(img);
    diskImageRemove(made);
    diskImageRemove(made);  // twice is harmless

    EXPECT_EQ(readText(over + "/onimage"), "<absent>");
    EXPECT_EQ(readText(over + "/kept"), "kept\n");
    EXPECT_NE(access((dir + "/mnt").c_str(), F_OK), 0);
    for (const auto &b : backings) EXPECT_NE(access(b.c_str(), F_OK), 0) << b;
    std::ifstream mounts("/proc/self/mounts");
    std::string all((std::istreambuf_iterator<char>(mounts)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find(dir), std::string::npos) << all;
    for (const auto &d : devs) {
        std::string name = d.substr(d.rfind('/') + 1);
        // The detach of an autoclear device follows its last close.
        // Another test may have taken the device since: it is ours no more
        // when it holds another file.
        bool detached = false;
        for (int i = 0; i < 500 && !detached; i++) {
            std::string file = readText("/sys/block/" + name + "/loop/backing_file");
            detached = file == "<absent>" || (file.find(backings[0]) != 0 && file.find(backings[1]) != 0);
            if (!detached) usleep(10000);
        }
        EXPECT_TRUE(detached) << d;
    }
    EXPECT_EQ(diskImageMake(made, dir + "/missing/mnt", 32), ENOENT);
}

}  // namespace
