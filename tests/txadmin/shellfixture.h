// shellfixture.h - a running tavod for a real family account in the test
// sandbox, and command lines run against it from /bin/sh as a user would:
// the commands of build/bin on PATH, TAVO_FAMILY set to the family's
// address, standard input empty.  The test's own account (root) is the
// family's superuser with a host list entry at localhost, the name of the
// loopback address that the commands connect from.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "family.h"

// What a command line did.
struct Shell {
    int status = -1;
    std::string out, err;
};

class ShellFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the command line through /bin/sh -c (the test's own constant
    // texts only) with the extra environment entries env.
    Shell sh(const std::string &command, const std::vector<std::string> &env = {});
    // The text of a file below the family's home (empty when absent).
    std::string homeFile(const std::string &relative) const;
    // The texts of the notifications queued so far, in no order.
    std::vector<std::string> queuedMails() const;

    TestFamily family;
    std::string address;  // the family's address for TAVO_FAMILY
    // Called once the family is made, before tavod starts: a test's fixture
    // sets tavodEnv here (TavodOptions::env), e.g. to preload the fault
    // injector into the server.
    virtual void beforeTavod() {}
    std::vector<std::string> tavodEnv;
};
