// accessrule.cpp - the authority decision over the access lists (see
// accessrule.h), built on the tests of the access views.
//
// A restriction works on the component that carries it: the user's own
// restricted entry there takes the action away whatever the user holds
// above; a restricted entry of the user of inherited access there cuts off
// every inherited grant, so that only an own granted entry on the component
// keeps the action; restrictions above the component play no part.
//
// Granting hands on no more than the granter holds: every action of the
// group must pass the same rule for the granter on the component.  An entry
// of the group above the component is no proof by itself, since a
// restriction may have taken the group's actions away again there.
//
// Runs in the worker inside the caller's transaction; only reads.  Every
// database error takes the fatal-error path inside the access operations.
#include "accessrule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db.h"

// 1 when the access lists let the user perform the action on the component:
// no own restriction there, and an own grant there when inherited access is
// cut off, else a grant there or above; 0 otherwise.
int accessRuleFind(int compId, int userId, const char *action) {
    if (dbgAccessfastIsRestricted(compId, userId, action)) return 0;
    if (dbgAccessfastIsRestricted(compId, ACCESS_INHERITED_USER_ID, action))
        return dbgAccessfastIsGranted(compId, userId, action);
    return dbgAccessfastExists(compId, userId, action);
}

// 1 for a superuser, the owner, or what accessRuleFind allows; else 0.
int accessRuleAllows(const UserRecord *user, const CompRecord *comp, const char *action) {
    if (strcmp(user->superUser, "yes") == 0) return 1;
    if (user->id == comp->userId) return 1;
    return accessRuleFind(comp->id, user->id, action);
}

// 0 when every action of the group passes accessRuleFind for the user, 1
// with the first that does not in refused.  The list read is freed here.
int accessRuleMayGrant(int compId, int userId, const char *group, char *refused, size_t size) {
    List *actions = listNew();
    dbgAuthorityGetByName(actions, group);
    int result = 0;
    listRewind(actions);
    while (!listEnd(actions)) {
        auto *a = static_cast<AuthorityRecord *>(listGet(actions));
        if (!accessRuleFind(compId, userId, a->action)) {
            if (refused && size > 0) snprintf(refused, size, "%s", a->action);
            result = 1;
            break;
        }
    }
    listFree(actions, free);
    return result;
}
