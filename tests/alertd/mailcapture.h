// mailcapture.h - a capture program at /usr/lib/sendmail for the tests of
// alertd, and the queue files that the tests hand it.
//
// In the test sandbox's private mount namespace /usr/lib gets an overlay
// whose upper layer is the sandbox's own, so the program can be put at the
// sendmail path without touching the machine.  Each run of the program
// records its argument vector and its standard input in the capture
// directory; mailRuns reads them back.
#pragma once

#include <string>
#include <vector>

#include "family.h"

// One run of the capture program.
struct MailRun {
    std::vector<std::string> argv;  // the arguments after the program name
    std::string input;              // what it read on standard input
};

// Puts the capture program at /usr/lib/sendmail, recording into dir (made,
// writable for every account).  With exitAtOnce the program records nothing
// and exits 0.  Returns 0, or -1 with why.
int mailCaptureInstall(const std::string &dir, std::string *why, bool exitAtOnce = false);
// Sets the mode of /usr/lib/sendmail (0644 makes it impossible to execute).
void mailCaptureMode(unsigned mode);
// The runs recorded in dir, in the order they started; clears them when
// clear is set.
std::vector<MailRun> mailRuns(const std::string &dir, bool clear = true);

// Writes a notification to f's queue as the server's writer publishes one:
// the message file below queue/messages and a control file "i.<tag>" of the
// lines, ended by the M line unless mLine is given (then that line, or
// nothing when it is empty).  Both files belong to the family, mode 0600.
// Returns the control file's path; the message file's in *messagePath.
std::string queueNotification(const TestFamily &f, const std::string &tag, const std::string &lines,
                              const std::string &message, std::string *messagePath = nullptr,
                              const std::string *mLine = nullptr);
// The names in f's queue directory, "." and ".." left out.
std::vector<std::string> queueNames(const TestFamily &f);
