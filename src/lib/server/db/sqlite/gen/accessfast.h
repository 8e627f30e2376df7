// accessfast.h - the record unit of the access views (ACCESSFASTVIEW and
// ACCESSNINHERITVIEW): the three tests of the authority decision.
#pragma once

int dbgAccessfastExists(int compId, int userId, const char *action);
int dbgAccessfastIsRestricted(int compId, int userId, const char *action);
int dbgAccessfastIsGranted(int compId, int userId, const char *action);
