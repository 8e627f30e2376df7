// fieldfixture.h - a throw-away family account (the family-creation script
// in the test sandbox) and runs of the field tool as that account: its
// answers written to its standard input, its standard output and error kept,
// TAVO_HOME the build tree as the family reaches it (family.h reachable;
// its install/ holds mkdb, the templates and the shipped defaults) or a copy
// the test changes, TMPDIR a directory of the family home.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "family.h"

// What a run did.
struct ToolRun {
    int status = -1;  // exit status, -1 when it did not exit
    int signal = 0;   // the signal that ended it, 0 when it exited
    bool timedOut = false;  // killed after FieldFixture::toolTimeout seconds
    std::string out, err;
};

class FieldFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs fieldtool with args as the family, input on standard input and
    // env ("NAME=value") added to (or, as "NAME", removed from) the
    // standard environment.
    ToolRun tool(const std::vector<std::string> &args, const std::string &input = "",
                 const std::vector<std::string> &env = {});
    // Runs a command line through /bin/sh as root against the family's
    // running tavod (the clients of the build on PATH).
    ToolRun sh(const std::string &command);

    // A file of the family home (relative path): its text, "<none>" when
    // missing.
    std::string homeFile(const std::string &rel);
    // Writes a file of the family home, owned by the family.
    void writeHome(const std::string &rel, const std::string &text);
    // The columns of a table or view of the family's database, lower-cased,
    // comma-separated.
    std::string columns(const std::string &table);
    // A copy of the build's install files under a TAVO_HOME of the test's
    // own; returns that TAVO_HOME.
    std::string copyTavoHome();

    int toolTimeout = 60;  // seconds a run of the tool may take before it is killed
    TestFamily family;
    std::string tavoHome;  // the build tree as the family reaches it, or a copy
};
