// txaccess.h - the authority test of the transactions and the access lists
// of the components.
//
// Who may act on an object: a superuser, the object's owner, or a user whom
// the access list of the governing component (the object's own, or its
// release's) gives the transaction's action.  accessFind answers the last
// question; each kind of object wraps the whole test with its own refusal
// message (accessAccess 5, compAccess 51, releaseAccess 525, ...).
#pragma once

#include "accessrule.h"

struct CompRecord;

// The login of the user (id 0) whose restricted entries cut inherited
// access off on a component.
constexpr const char *INHERITED_ACCESS_LOGIN = "InheritedAccess";

// 1 when the access lists let user userId perform action on component
// compId (restrictions on the component itself count, grants there or on a
// component above it), else 0.  The superuser and owner tests are the
// caller's.
int accessFind(int compId, int userId, const char *action);

// 0 when the acting user may change the access list of comp (superuser,
// owner, or accessFind with action); else message 5 (action, component) is
// loaded and returned.
int accessAccess(const CompRecord *comp, const char *action, char *msgBuff);

// 1 when the component's access list has an entry of the user for the
// authority group, granted or restricted; else 0.
int accessExists(int compId, int userId, const char *group);

// 0 when the acting user holds every action of the group on the component
// (so that it may hand the group on); else message 585 with the first
// action it lacks is loaded and 585 returned.
int accessAddTooMuch(const char *compName, int compId, const char *group, char *msgBuff);
