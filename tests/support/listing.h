// listing.h - listings of directories and trees for tests to compare.
//
// A directory's order is the file system's (hashed on ext4, newest first
// on tmpfs, whatever a file recreated elsewhere gets): two listings of the
// same content can differ in it.  Every listing here is sorted by name, so
// that a comparison is of the content alone.  Header-only: any test that
// has the support directory on its include path uses it.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace listing {

// The names in dir but "." and "..", sorted; empty when dir cannot be read.
inline std::vector<std::string> names(const std::string &dir) {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every regular file below dir (symbolic links are not followed) by its path
// relative to dir, with its bytes; keep, when given, says which relative
// paths count.  Empty when dir is missing.
inline std::map<std::string, std::string> files(const std::string &dir,
                                                const std::function<bool(const std::string &)> &keep = nullptr,
                                                const std::string &prefix = "") {
    std::map<std::string, std::string> out;
    for (const std::string &n : names(dir)) {
        std::string full = dir + "/" + n, rel = prefix + n;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            out.merge(files(full, keep, rel + "/"));
        } else if (S_ISREG(st.st_mode) && (!keep || keep(rel))) {
            std::ifstream in(full, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out[rel] = bytes.str();
        }
    }
    return out;
}

// files() as one text, "path\nbytes\n" per file in path order, for a
// comparison whose failure shows the difference.
inline std::string tree(const std::string &dir, const std::function<bool(const std::string &)> &keep = nullptr) {
    std::string all;
    for (const auto &[path, bytes] : files(dir, keep)) all += dir + "/" + path + "\n" + bytes + "\n";
    return all;
}

}  // namespace listing
