// pathcalc.cpp - pathmend's form of the version-control tree's location
// rule: the source id in at least six digits, the first four as directories
// below $HOME/vc, the type's prefix and the remaining digits as the archive
// file or binary directory.
#include <cstdio>
#include <cstring>

#include "tools.h"
#include "vc.h"

// The file type code of a type name, or -1 for a name without one.
static int typeCode(const char *typeName, const char *vcType) {
    static constexpr struct {
        const char *name;
        int code;
    } codes[] = {{"text", VC_TEXT}, {"long", VC_LONG}, {"special", VC_SPECIAL}, {"longSp", VC_LONGSP}};
    for (const auto &c : codes)
        if (strcmp(c.name, typeName) == 0) return c.code;
    if (strcmp(typeName, "binary") == 0) {
        bool pvcs = vcType && (strcmp(vcType, "pvcs") == 0 || strcmp(vcType, "PVCS") == 0);
        return pvcs ? VC_PVCS_BINARY : VC_BINARY;
    }
    return -1;
}

int pathLocation(long sourceId, const char *typeName, const char *vcType, std::string *file, std::string *dir) {
    int code = typeCode(typeName ? typeName : "", vcType);
    if (code < 0) return 918;
    char digits[32];
    snprintf(digits, sizeof digits, "%06ld", sourceId);
    std::string dirs;
    for (int i = 0; i < 4; i++) dirs += std::string(1, digits[i]) + "/";
    std::string archive = std::string(vcPrefix[code]) + (digits + 4);
    if (code == VC_BINARY || code == VC_LONG || code == VC_LONGSP) {
        *dir = "$HOME/vc/" + dirs + archive;
        return 916;
    }
    *file = archive;
    *dir = "$HOME/vc/" + dirs.substr(0, dirs.size() - 1);
    return 917;
}
