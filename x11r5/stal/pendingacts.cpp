// pendingacts.cpp - the record of calls to actions whose dialogs are not
// built yet (see actions.h); the tests of the menus read it.
#include "actions.h"

std::vector<std::string> pendingActionCalls;
