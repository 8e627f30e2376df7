// diskimage.h - disk images for power-cut tests: an ext4 file system (with
// its journal) on a loop device whose backing file is a sparse file of the
// sandbox, and snapshots of that file as a power cut would leave the device.
//
// The loop device writes through the backing file's page cache (never direct
// I/O), so the backing file holds exactly what the file system has sent to
// its "disk": what a sync forced out, what the journal committed, what the
// kernel's writeback already wrote.  A copy of it taken without any sync is
// the disk after a power cut at that moment; mounting the copy replays the
// journal as the next boot would.  The file system is mounted with a long
// journal commit interval and without ext4's flush of renamed-over files, so
// that nothing but a sync makes a change durable: a missing sync shows.
//
// What a missing sync can show is bound to the layout: ext4 keeps one
// journal per file system, and any sync on it (a file's fsync among them)
// commits every directory's new and removed names with it.  A directory
// sync that a model on these images finds needless is proven so only for
// that layout (the directory and the syncs around it on one disk); that
// alone is no reason to drop it, for another file system or a directory on
// a disk of its own needs it.
//
//     DiskImage img;
//     diskImageMake(img, dir + "/mnt", 64);          // 0 or an errno number
//     ... write below img.mountPoint ...;
//     diskImageSnapshot(img, dir + "/cut");          // the power cut's view
//     DiskImage after;
//     diskImageMountCopy(dir + "/cut", dir + "/after", after);
//     ... read below after.mountPoint ...;
//     diskImageRemove(after); diskImageRemove(img);
//
// Everything runs in the test's private mount namespace (sandbox.h, entered
// here when the test has not yet) and the loop devices are set to detach
// themselves when their last mount goes, so a test that dies leaves nothing
// mounted or attached; backing files and copies belong in the sandbox's
// scratch directory or the test's own, which go away with it.  Root only.
#pragma once

#include <string>

struct DiskImage {
    std::string backing;     // the backing file (removed by diskImageRemove)
    std::string loopDev;     // the loop device, "" once detached
    std::string mountPoint;  // where it is mounted, "" when not
    bool madeMountPoint = false;  // the mount point was made here (removed with it)
};

// The mount options of every image: a journal commit only every ten minutes
// (the kernel's own writeback waits as long) and no flush of a file renamed
// over another, so only syncs make changes durable.
extern const char *const kDiskImageMountOptions;

// Makes a sparse backing file of megabytes in the sandbox's scratch
// directory, an ext4 file system with its journal on it, attaches it to a
// free loop device and mounts it at mountPoint (made if missing).  Returns 0,
// or the errno of the step that failed (EIO when mkfs.ext4 fails); nothing is
// left on failure.
int diskImageMake(DiskImage &img, const std::string &mountPoint, int megabytes);

// Copies img's backing file, as it is now and without any sync, to copyPath
// (sparse: blocks of zeros are left as holes).  Returns 0 or an errno number
// (EINVAL for img's own backing file).
int diskImageSnapshot(const DiskImage &img, const std::string &copyPath);

// Attaches the copy at copyPath to a free loop device and mounts it at
// mountPoint (made if missing); ext4 replays its journal.  out takes the
// copy as its backing file.  Returns 0 or an errno number; nothing is left
// mounted or attached on failure.
int diskImageMountCopy(const std::string &copyPath, const std::string &mountPoint, DiskImage &out);

// Puts the directory dir on an image of its own: makes an image of
// megabytes, copies dir's contents into it (owners, modes and times kept),
// gives its root dir's owner and mode, and mounts it over dir.  What stood in
// dir stays below the mount, unseen.  Returns 0 or an errno number.
int diskImageOver(DiskImage &img, const std::string &dir, int megabytes);

// The canary of a power cut: a file written at path on an image and never
// synced.  Its bytes reach the disk only when the kernel's writeback or
// the background flusher (a loaded host's, or one that a sync elsewhere
// started) wrote dirty data before the cut, and then the cut's copy holds
// unsynced data too and no missing sync could show.  (Its name may be on
// the copy: any sync on the same file system commits the journal and the
// canary's entry with it, but its blocks are not even allocated until
// writeback.)  diskImageCanaryWrite returns 0 or an errno number;
// diskImageCanaryHeld says whether the canary's bytes are at path, as on
// a booted copy, and removes what stands there.
int diskImageCanaryWrite(const std::string &path);
bool diskImageCanaryHeld(const std::string &path);

// Unmounts img's file system (its loop device then detaches itself), removes
// the backing file and the mount point when it was made here.  Safe on an
// image that was never made or is already removed.
void diskImageRemove(DiskImage &img);
