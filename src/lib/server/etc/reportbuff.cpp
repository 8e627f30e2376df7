// reportbuff.cpp - the session's report buffer, in which the description of
// the configurable fields is left for the transaction to send.  It belongs
// to the worker's session state; this definition is linked only where the
// session does not define the buffer itself.
#include "configfield.h"

char reportBuff[CONFIG_REPORT_SIZE];
