// pendingrecords.cpp - first forms of the actions that the menus of the
// Defects, Features and record-list windows call while their dialogs are
// not built yet: each records its name in pendingActionCalls and opens
// nothing.
#include "actions.h"

// Access lists (0)
// Approval records (1)
// Approver lists (2)
// Defects (5)
// Features (6)
// Environment lists (7)
// Fix records (9)
// Host lists (10)
// Notification lists (13)
// Sizing records (15)
// Test records (16)
// Verification records (19)
