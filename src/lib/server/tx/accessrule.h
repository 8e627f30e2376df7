// accessrule.h - the authority decision over the access lists: whether a
// user may perform an action on a component, and whether a user may hand a
// group on to someone else.  The transactions wrap these with their own
// refusal messages.
#pragma once

#include <cstddef>

struct CompRecord;
struct UserRecord;

// The user of inherited access: its restricted entries cut inherited access.
constexpr int ACCESS_INHERITED_USER_ID = 0;

// The access-list rule for a user who is neither superuser nor owner: 1 when
// the user may perform the action on the component, else 0.
int accessRuleFind(int compId, int userId, const char *action);

// The whole authority test: 1 for a superuser (superUser exactly "yes"), for
// the component's owner, and when accessRuleFind allows; else 0.
int accessRuleAllows(const UserRecord *user, const CompRecord *comp, const char *action);

// Whether the user holds every action of the group on the component by
// accessRuleFind (the superuser test is the caller's): 0 when every action
// passes, 1 when one does not, with the first such action (in the order the
// group's rows come) copied into refused (size bytes; refused may be NULL).
int accessRuleMayGrant(int compId, int userId, const char *group, char *refused, size_t size);
