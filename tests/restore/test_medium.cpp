// test_medium.cpp - the medium of a device restore: it is read once, so a
// medium that changes between reads (a pipe that serves another archive the
// second time) or that cannot be read again still restores what was
// checked; and a cpio that fails to put the files in place fails the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "archivetest.h"
#include "msg.h"
#include "needs.h"

namespace {

// A new family and the cpio archives built from work directories: the
// small files of an archive (the list file naming them in the restore's
// order, a populate file of one path row), and what else a test adds.
class Medium : public ArchiveFamilyTest {
  protected:
    void TearDown() override {
        if (writer > 0) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
        }
        if (!device.empty()) unlink(device.c_str());
        ArchiveFamilyTest::TearDown();
    }
    // Makes work directory name with the small files and the extra names
    // (already made by the caller in it); returns the archive's bytes.
    std::string archiveOf(const std::string &name, const std::string &extra = "") {
        std::string work = f.scratch + "/" + name;
        mkdir(work.c_str(), 0755);
        std::ofstream(work + "/TAVOarchive.CPIOlist") << list;
        std::ofstream(work + "/TAVOarchive.users") << "dev1\n";
        std::ofstream(work + "/TAVOarchive.dbData") << "INSERT INTO PATH (ID, NAME) VALUES (80, 'src/f.c');\n";
        std::ofstream(work + "/TAVOarchive.notesData") << "";
        std::ofstream(work + "/TAVOarchive.versionsData") << "";
        std::ofstream(work + "/TAVOarchive.info") << archiveInfoText();
        std::string out = f.scratch + "/" + name + ".cpio";
        std::string cmd = "cd '" + work + "' && printf '%s\\n' ./TAVOarchive.CPIOlist ./TAVOarchive.users "
                          "./TAVOarchive.dbData ./TAVOarchive.notesData ./TAVOarchive.versionsData ./TAVOarchive.info " +
                          extra + " | cpio -o --quiet > '" + out + "'";
        EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
        return fileText(out);
    }
    // The answers of a complete device restore: the device, then continue
    // at each of the ten medium questions.
    std::string answers() {
        std::string input = "2\n" + device + "\n";
        for (int n = 0; n < 10; n++) input += "1\n";
        return input;
    }
    std::string device;
    pid_t writer = -1;
    // The list file of the next archive made.
    std::string list = "./TAVOarchive.users\n./TAVOarchive.dbData\n./TAVOarchive.notesData\n./TAVOarchive.versionsData\n"
                       "./TAVOarchive.VCcleanup\n./TAVOarchive.info\n./TAVOarchive.CPIOlist\n";
};

TEST_F(Medium, AMediumIsReadOnceAndWhatWasCheckedIsRestored) {
    // The first archive is harmless; every later read of the pipe gets one
    // whose list file is a link out of the family home.
    std::string first = archiveOf("first");
    std::string outside = f.scratch + "/outside";
    std::string work = f.scratch + "/second";
    mkdir(work.c_str(), 0755);
    std::string second = archiveOf("second");
    unlink((work + "/TAVOarchive.CPIOlist").c_str());
    symlink(outside.c_str(), (work + "/TAVOarchive.CPIOlist").c_str());
    ASSERT_EQ(system(("cd '" + work + "' && printf '%s\\n' ./TAVOarchive.CPIOlist | cpio -o --quiet > '" + f.scratch +
                      "/second.cpio'").c_str()),
              0);
    second = fileText(f.scratch + "/second.cpio");

    device = deviceMake();
    ASSERT_EQ(mkfifo(device.c_str(), 0666), 0);
    chmod(device.c_str(), 0666);
    std::string served = f.scratch + "/served";
    writer = fork();
    if (writer == 0) {
        for (int n = 1;; n++) {
            int fd = open(device.c_str(), O_WRONLY);
            if (fd < 0) _exit(1);
            std::ofstream(served) << n;
            const std::string &text = n == 1 ? first : second;
            for (size_t at = 0; at < text.size();) {
                ssize_t w = write(fd, text.data() + at, text.size() - at);
                if (w <= 0) break;
                at += static_cast<size_t>(w);
            }
            close(fd);
            // The next archive goes to the next reader: wait until this
            // one has closed the pipe (a writer's open then finds none).
            for (int probe; (probe = open(device.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; usleep(10000)) close(probe);
        }
    }
    ASSERT_GT(writer, 0);

    ArchiveRun run = runRestore(f, answers());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - msgText(1402).size()), msgText(1402)) << run.out;
    EXPECT_EQ(fileText(served), "1");
    EXPECT_EQ(sql(f, "SELECT NAME FROM PATH WHERE ID = 80;"), "src/f.c\n");
    EXPECT_NE(access(outside.c_str(), F_OK), 0);
    // The private copy of the medium went with the run.
    EXPECT_EQ(system(("ls -a '" + f.home + "' | grep -q TAVOrestore").c_str()) != 0, true);
}

TEST_F(Medium, ACpioThatCannotPutTheFilesInPlaceFailsTheRestore) {
    // The archive holds a version-control file; the family's vc directory
    // is not the family's to write.
    std::string work = f.scratch + "/vcwork";
    ASSERT_EQ(system(("mkdir -p '" + work + "/vc/0/0/0/0' '" + work + "/maps/r1' && echo history > '" + work +
                      "/vc/0/0/0/0/s.70' && echo map > '" + work + "/maps/r1/l1'")
                         .c_str()),
              0);
    std::string text = archiveOf("vcwork", "./maps/r1/l1 ./vc/0/0/0/0/s.70");
    device = deviceMake();
    std::ofstream(device) << text;
    chmod(device.c_str(), 0644);
    std::string vc = f.home + "/vc";
    mkdir(vc.c_str(), 0755);
    chown(vc.c_str(), 0, 0);
    chmod(vc.c_str(), 0755);
    ArchiveRun run = runRestore(f, answers());
    chown(vc.c_str(), f.uid, f.gid);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1404, "mkdir()", (vc + "/0").c_str())), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1402)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(msgText(1467)), std::string::npos) << run.out;
    // The maps that the run had put in place went with its clean-up; the
    // family's maps directory stays.
    EXPECT_NE(access((f.home + "/maps/r1").c_str(), F_OK), 0) << run.out;
    EXPECT_EQ(access((f.home + "/maps").c_str(), F_OK), 0) << run.out;

    // An archive whose vc/x is a file and which holds vc/x/y as well: cpio
    // itself fails, and its exit status fails the run.
    familyRemove(&f);
    std::string why;
    ASSERT_EQ(archiveFamilyMake(&f, &why), 0) << why;
    std::string other = f.scratch + "/conflict";
    ASSERT_EQ(system(("mkdir -p '" + other + "/vc/x' && echo y > '" + other + "/vc/x/y'").c_str()), 0);
    work = f.scratch + "/xwork";
    ASSERT_EQ(system(("mkdir -p '" + work + "/vc' && echo x > '" + work + "/vc/x'").c_str()), 0);
    std::string out = f.scratch + "/xwork.cpio";
    archiveOf("xwork", "./vc/x");
    ASSERT_EQ(system(("cd '" + other + "' && echo ./vc/x/y | cpio -o -A -O '" + out + "' --quiet").c_str()), 0);
    unlink(device.c_str());
    std::ofstream(device) << fileText(out);
    chmod(device.c_str(), 0644);
    run = runRestore(f, answers());
    EXPECT_EQ(run.status, 1) << run.out;
    std::string failed = msgText(1732, 0, device.c_str());
    EXPECT_NE(run.out.find(failed.substr(0, failed.find("exit status"))), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1402)), std::string::npos) << run.out;
    // What the failed extraction made in the family home went again.
    EXPECT_NE(access((f.home + "/vc/x").c_str(), F_OK), 0);
}

TEST_F(Medium, TheArchivesModesAreNeverKept) {
    // The archive names a set-id file of mode 6777 in new directories of
    // mode 0777, and the maps directory with mode 0777; the family's maps
    // directory is 0750.
    std::string work = f.scratch + "/modework";
    ASSERT_EQ(system(("mkdir -p '" + work + "/vc/0/0/0/0' '" + work + "/maps/r1' && echo history > '" + work +
                      "/vc/0/0/0/0/s.70' && echo map > '" + work + "/maps/r1/l1' && chmod 6777 '" + work +
                      "/vc/0/0/0/0/s.70' '" + work + "/maps/r1/l1' && chmod 0777 '" + work + "/maps' '" + work +
                      "/maps/r1' '" + work + "/vc/0/0/0/0' '" + work + "/vc/0'")
                         .c_str()),
              0);
    std::string text = archiveOf("modework", "./maps ./maps/r1 ./maps/r1/l1 ./vc/0 ./vc/0/0/0/0 ./vc/0/0/0/0/s.70");
    device = deviceMake();
    std::ofstream(device) << text;
    chmod(device.c_str(), 0644);
    chmod((f.home + "/maps").c_str(), 0750);
    struct stat vcBefore{};
    ASSERT_EQ(stat((f.home + "/vc").c_str(), &vcBefore), 0);
    ArchiveRun run = runRestore(f, answers());
    EXPECT_EQ(run.status, 0) << run.out;
    const struct {
        const char *path;
        mode_t mode;
    } expected[] = {
        {"maps", 0750},           {"maps/r1", 0700},     {"maps/r1/l1", 0600}, {"vc/0", 0700},
        {"vc/0/0/0/0", 0700},     {"vc/0/0/0/0/s.70", 0600},
    };
    for (const auto &e : expected) {
        struct stat st{};
        EXPECT_EQ(lstat((f.home + "/" + e.path).c_str(), &st), 0) << e.path;
        EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
    }
    struct stat vcAfter{};
    ASSERT_EQ(stat((f.home + "/vc").c_str(), &vcAfter), 0);
    EXPECT_EQ(vcAfter.st_mode, vcBefore.st_mode);
    EXPECT_EQ(fileText(f.home + "/vc/0/0/0/0/s.70"), "history\n");
}

TEST_F(Medium, AListLineOutsideTheHomeIsRefusedAndNothingOutsideIsReadOrRemoved) {
    // A file of the same name beside the family home, and the list lines
    // that would lead the restore to it.
    std::string beside = f.home.substr(0, f.home.rfind('/')) + "/victim";
    mkdir(beside.c_str(), 0755);
    std::string victim = beside + "/TAVOarchive.notesData";
    const std::string lines[] = {victim, "./../victim/TAVOarchive.notesData"};
    for (const std::string &line : lines) {
        SCOPED_TRACE(line);
        std::ofstream(victim) << "INSERT INTO PATH (ID, NAME) VALUES (81, 'outside');\n";
        list = "./TAVOarchive.users\n./TAVOarchive.dbData\n" + line +
               "\n./TAVOarchive.versionsData\n./TAVOarchive.info\n./TAVOarchive.CPIOlist\n";
        std::string text = archiveOf("outside");
        device = deviceMake();
        std::ofstream(device) << text;
        chmod(device.c_str(), 0644);
        ArchiveRun run = runRestore(f, answers());
        unlink(device.c_str());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(msgText(1724, device.c_str(), line.c_str())), std::string::npos) << run.out;
        EXPECT_EQ(fileText(victim), "INSERT INTO PATH (ID, NAME) VALUES (81, 'outside');\n");
        EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM PATH WHERE ID = 81;"), "0\n");
    }
    system(("rm -rf '" + beside + "'").c_str());
}

TEST_F(Medium, WhatAKilledRestoreLeftInTheHomeGoesWithTheNextRun) {
    // A copy of the medium and an extraction directory of a killed run;
    // beside them a file of that name owned by another user and a link,
    // which stay.
    std::string copy = f.home + "/.TAVOrestore.medium.Ab12Cd", stage = f.home + "/.TAVOrestore.stage.Ef34Gh";
    std::string foreign = f.home + "/.TAVOrestore.medium.root00", link = f.home + "/.TAVOrestore.medium.link00";
    std::string target = f.scratch + "/target";
    std::ofstream(copy) << "medium";
    std::ofstream(foreign) << "root's";
    std::ofstream(target) << "kept";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(system(("mkdir -p '" + stage + "/vc/0' && echo x > '" + stage + "/vc/0/s.1' && chmod 0500 '" + stage +
                      "/vc/0' && chown -R " + std::to_string(f.uid) + " '" + stage + "' '" + copy + "'")
                         .c_str()),
              0);
    lchown(link.c_str(), f.uid, f.gid);
    ArchiveRun run = runRestore(f, "3\n");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(access(copy.c_str(), F_OK), 0);
    EXPECT_NE(access(stage.c_str(), F_OK), 0);
    EXPECT_EQ(fileText(foreign), "root's");
    struct stat st{};
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(fileText(target), "kept");
    unlink(foreign.c_str());
    unlink(link.c_str());
}

TEST_F(Medium, ACopyOfTheMediumThatFailsSaysWhy) {
    // The medium is larger than the files that the run may write.
    std::string work = f.scratch + "/bigwork";
    ASSERT_EQ(system(("mkdir -p '" + work + "/maps/r1' && head -c 300000 /dev/zero > '" + work + "/maps/r1/l1'").c_str()), 0);
    std::string text = archiveOf("bigwork", "./maps/r1/l1");
    device = deviceMake();
    std::ofstream(device) << text;
    chmod(device.c_str(), 0644);
    ArchiveOptions o;
    o.program = "tavorestore";
    o.fileSizeLimit = 65536;
    ArchiveRun run = runArchive(f, answers(), o);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1415, device.c_str())), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("File too large"), std::string::npos) << run.out;
    EXPECT_EQ(system(("ls -a '" + f.home + "' | grep -q TAVOrestore").c_str()) != 0, true);
}

}  // namespace

namespace {

TEST_F(Medium, AFileTheListNamesButTheMediumLacksIsNeverTakenFromTheHome) {
    // Stale copies in the family home; each archive lacks one of them
    // though its list (or the dialogue) names it.
    const struct {
        const char *missing;  // the file left out of the archive
        const char *stale;    // what the home holds by that name
        int message;          // the refusal
    } cases[] = {
        {"TAVOarchive.dbData", "INSERT INTO PATH (ID, NAME) VALUES (82, 'stale');\n", 1493},
        {"TAVOarchive.CPIOlist", "./TAVOarchive.users\n./TAVOarchive.dbData\n", 1415},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.missing);
        std::string stale = f.home + "/" + c.missing;
        std::ofstream(stale) << c.stale;
        chown(stale.c_str(), f.uid, f.gid);
        archiveOf("lacking");
        std::string work = f.scratch + "/lacking", out = f.scratch + "/lacking.cpio";
        std::string names;
        for (const char *n : {"TAVOarchive.CPIOlist", "TAVOarchive.users", "TAVOarchive.dbData", "TAVOarchive.notesData",
                              "TAVOarchive.versionsData", "TAVOarchive.info"})
            if (strcmp(n, c.missing) != 0) names += std::string(" ./") + n;
        ASSERT_EQ(system(("cd '" + work + "' && printf '%s\\n'" + names + " | cpio -o --quiet > '" + out + "'").c_str()), 0);
        device = deviceMake();
        std::ofstream(device) << fileText(out);
        chmod(device.c_str(), 0644);
        // Yes to the overwrite question, then continue at every question.
        ArchiveRun run = runRestore(f, answers());
        unlink(device.c_str());
        EXPECT_EQ(run.status, 1) << run.out;
        std::string refusal = c.message == 1493 ? msgText(1493, ("./" + std::string(c.missing)).c_str(), device.c_str())
                                                : msgText(1415, device.c_str());
        EXPECT_NE(run.out.find(refusal), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1462)), std::string::npos) << run.out;
        EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM PATH WHERE ID = 82;"), "0\n");
        unlink(stale.c_str());
    }
}

}  // namespace

namespace {

TEST_F(Medium, OnlyTheNamedLoadFilesAreTakenAndOnlyAsPlainFiles) {
    // Directory entries with load-file names: one that the family has as a
    // file, one that is no load file at all.
    std::string work = f.scratch + "/ldwork";
    ASSERT_EQ(system(("mkdir -p '" + work + "/config.ld' '" + work + "/.TAVOrestore.stage.evil.ld'").c_str()), 0);
    std::string text = archiveOf("ldwork", "./config.ld ./.TAVOrestore.stage.evil.ld");
    device = deviceMake();
    std::ofstream(device) << text;
    chmod(device.c_str(), 0644);
    struct stat before{};
    int hadConfig = lstat((f.home + "/config.ld").c_str(), &before) == 0;
    ArchiveRun run = runRestore(f, answers());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find(msgText(1404, "mkdir()", (f.home + "/config.ld").c_str())), std::string::npos) << run.out;
    struct stat st{};
    EXPECT_NE(lstat((f.home + "/.TAVOrestore.stage.evil.ld").c_str(), &st), 0);
    if (hadConfig) {
        EXPECT_EQ(lstat((f.home + "/config.ld").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    } else {
        EXPECT_NE(lstat((f.home + "/config.ld").c_str(), &st), 0);
    }
}

// A record of a kept archive change on the medium, under any spelling of
// its path, belongs to the family it was made in: the archive is refused
// before anything is restored, and no record reaches the home.
TEST_F(Medium, ARecordOfAKeptChangeOnTheMediumRefusesTheArchive) {
    int n = 0;
    for (const char *entry : {"./vc/.intent/70", "vc/.intent/70.keep/s.70", "./vc/./.intent/71", "vc//.intent"}) {
        SCOPED_TRACE(entry);
        std::string name = "intent" + std::to_string(n++);
        std::string work = f.scratch + "/" + name;
        std::string plain = entry;
        while (plain.rfind("./", 0) == 0) plain = plain.substr(2);
        bool isDir = std::string(entry) == "vc//.intent";
        std::string made = work + "/" + plain;
        ASSERT_EQ(system(("mkdir -p '" + (isDir ? made : made.substr(0, made.rfind('/'))) + "'").c_str()), 0);
        if (!isDir) std::ofstream(made) << "0 92 0\n";
        std::string text = archiveOf(name, std::string("./vc ") + entry);
        device = deviceMake();
        std::ofstream(device) << text;
        chmod(device.c_str(), 0644);
        ArchiveRun run = runRestore(f, answers());
        EXPECT_EQ(run.status, 1) << run.out;
        // cpio stores the names without their leading "./".
        EXPECT_NE(run.out.find(msgText(1786, device.c_str(), plain.c_str())), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1402)), std::string::npos);
        struct stat st{};
        EXPECT_NE(lstat((f.home + "/vc/.intent").c_str(), &st), 0) << "no record reached the home";
        EXPECT_EQ(sql(f, "SELECT COUNT(*) FROM PATH WHERE ID = 80;"), "0\n") << "nothing was loaded";
        unlink(device.c_str());
        device.clear();
    }
}

}  // namespace

namespace {

TEST_F(Medium, AFailedCopyIntoPlaceSaysItsOwnError) {
    // vc/ is a small file system of its own: the version file is copied
    // there, not moved, and the copy finds no room.
    std::string work = f.scratch + "/fullwork";
    ASSERT_EQ(system(("mkdir -p '" + work + "/vc/0/0/0/0' && head -c 200000 /dev/zero > '" + work + "/vc/0/0/0/0/s.70'")
                         .c_str()),
              0);
    std::string text = archiveOf("fullwork", "./vc/0/0/0/0/s.70");
    device = deviceMake();
    std::ofstream(device) << text;
    chmod(device.c_str(), 0644);
    std::string vc = f.home + "/vc";
    mkdir(vc.c_str(), 0755);
    char options[96];
    snprintf(options, sizeof options, "size=65536,mode=755,uid=%u,gid=%u", f.uid, f.gid);
    ASSERT_EQ(mount("tmpfs", vc.c_str(), "tmpfs", 0, options), 0) << strerror(errno);
    ArchiveRun run = runRestore(f, answers());
    umount2(vc.c_str(), MNT_DETACH);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(msgText(1758, (vc + "/0/0/0/0/s.70").c_str(), strerror(ENOSPC))), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(msgText(1467)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(msgText(1402)), std::string::npos) << run.out;
}

}  // namespace

namespace {

TEST_F(Medium, ARerunAfterAnInterruptedRestoreSaysTheFamilyMustBeMadeAgain) {
    // A version file in vc/ as a killed run leaves it; with that run's copy
    // of the medium and its extraction directory beside it, or without them
    // (the family is simply not new, and nothing says to make it again).
    std::string text = archiveOf("rerun");
    device = deviceMake();
    std::ofstream(device) << text;
    chmod(device.c_str(), 0644);
    for (bool leftovers : {true, false}) {
        SCOPED_TRACE(leftovers);
        std::string vcFile = f.home + "/vc/0/0/0/0/s.70";
        ASSERT_EQ(system(("mkdir -p '" + f.home + "/vc/0/0/0/0' && echo history > '" + vcFile + "'").c_str()), 0);
        if (leftovers) {
            std::string copy = f.home + "/.TAVOrestore.medium.Ab12Cd", stage = f.home + "/.TAVOrestore.stage.Ef34Gh";
            std::ofstream(copy) << text;
            ASSERT_EQ(system(("mkdir -p '" + stage + "/vc' && chown -R " + std::to_string(f.uid) + " '" + stage + "' '" +
                              copy + "'")
                                 .c_str()),
                      0);
        }
        ArchiveRun run = runRestore(f, answers());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(msgText(1463, f.home.c_str(), "/vc")), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(msgText(1467)) != std::string::npos, leftovers) << run.out;
        EXPECT_EQ(fileText(vcFile), "history\n");
    }
}

}  // namespace
