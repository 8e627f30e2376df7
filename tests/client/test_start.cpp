// test_start.cpp - what a client program's start loads: the shared
// libraries of every client program as built (read from its ELF file), and
// the categories of its locale that the start takes from the environment.
// A user's script starts a client for every action, so what a start loads
// and does not use is paid again and again.
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd.h"

namespace {

using Strings = std::vector<std::string>;

// The whole of the file at path, "" when it cannot be read.
std::string fileBytes(const std::string &path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
    close(fd);
    return bytes;
}

// The DT_NEEDED names of the 64-bit ELF file in bytes, in their order;
// adds a failure and returns what it read when the file is no such file.
Strings neededLibraries(const std::string &bytes) {
    Strings names;
    if (bytes.size() < sizeof(Elf64_Ehdr) || memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << "not a 64-bit ELF file";
        return names;
    }
    Elf64_Ehdr eh;
    memcpy(&eh, bytes.data(), sizeof eh);
    auto section = [&](size_t i) {
        Elf64_Shdr sh{};
        size_t at = eh.e_shoff + i * eh.e_shentsize;
        if (at + sizeof sh <= bytes.size()) memcpy(&sh, bytes.data() + at, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; i++) {
        Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        Elf64_Shdr strings = section(dynamic.sh_link);
        for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size &&
                                            at + sizeof(Elf64_Dyn) <= bytes.size();
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            memcpy(&d, bytes.data() + at, sizeof d);
            if (d.d_tag == DT_NULL) break;
            if (d.d_tag != DT_NEEDED) continue;
            size_t name = strings.sh_offset + d.d_un.d_val;
            if (name < bytes.size()) names.emplace_back(bytes.c_str() + name);
        }
    }
    return names;
}

// Every client program needs the C library alone (beside the loader):
// binding libstdc++ in the dynamic linker was about half the CPU of a
// client's start, and the C library itself must stay shared, since its
// lookups of logins, hosts and services load the modules that
// nsswitch.conf names.
TEST(ClientStart, EveryClientProgramNeedsTheCLibraryAlone) {
    Strings programs;
    std::istringstream list(CLIENT_PROGRAMS);
    for (std::string name; list >> name;) programs.push_back(name);
    ASSERT_GE(programs.size(), 20u);
    for (const std::string &name : programs) {
        SCOPED_TRACE(name);
        std::string bytes = fileBytes(std::string(BIN_DIR) + "/" + name);
        ASSERT_FALSE(bytes.empty());
        Strings needed = neededLibraries(bytes);
        // The loader, which every program has mapped, serves the unwinder.
        std::erase(needed, std::string("ld-linux-x86-64.so.2"));
        EXPECT_EQ(needed, Strings{"libc.so.6"});
    }
}

// A client's start takes from the environment's locale the category that
// a client reads, the characters of names and texts, and leaves the others
// "C": each one is a file read at every start where the locale keeps them
// apart (C.UTF-8 here).  The system's error texts are the untranslated ones
// (errnoText) and the catalogue follows LANG, so LC_MESSAGES is not read.
TEST(ClientStart, TheStartTakesTheLocaleCategoriesThatAClientReadsOnly) {
    static const CmdFlag flags[] = {{"-show", CmdValue::none, 0, 0, 0}};
    static const CmdActionFlag actions[] = {{0, [] { return 0; }}};
    static const CmdCommand command = {"Probe", 470, flags, 1, actions, 1, false};
    const struct {
        int category;
        const char *name;
        const char *expected;
    } cases[] = {
        {LC_CTYPE, "LC_CTYPE", "C.UTF-8"},     {LC_MESSAGES, "LC_MESSAGES", "C"},
        {LC_TIME, "LC_TIME", "C"},             {LC_NUMERIC, "LC_NUMERIC", "C"},
        {LC_COLLATE, "LC_COLLATE", "C"},       {LC_MONETARY, "LC_MONETARY", "C"},
        {LC_PAPER, "LC_PAPER", "C"},           {LC_ADDRESS, "LC_ADDRESS", "C"},
    };
    const char *saved = getenv("LANG");
    std::string savedLang = saved ? saved : "";
    unsetenv("LC_ALL");  // a client test runs with an environment of its own
    for (const auto &c : cases) unsetenv(c.name);
    setenv("LANG", "C.UTF-8", 1);
    ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
    char arg0[] = "Probe", arg1[] = "-show";
    char *argv[] = {arg0, arg1, nullptr};
    cmdStart(command, 2, argv);
    for (const auto &c : cases) {
        const char *now = setlocale(c.category, nullptr);
        EXPECT_STREQ(now ? now : "(none)", c.expected) << c.name;
    }
    if (saved) setenv("LANG", savedLang.c_str(), 1);
    else unsetenv("LANG");
    setlocale(LC_ALL, "C");
}

}  // namespace
