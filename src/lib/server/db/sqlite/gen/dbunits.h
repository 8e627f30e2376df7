// dbunits.h - the declarations of every record unit, one header per unit
// (named after its table or view in lower case).  A new unit adds its
// header here; db.h includes this file, so callers include only db.h.
#pragma once

#include "approval.h"
#include "approvalview.h"
#include "approver.h"
#include "approverview.h"
#include "env.h"
#include "fix.h"
#include "fixview.h"
#include "host.h"
#include "inclusion.h"
#include "inclusionview.h"
#include "level.h"
#include "levelview.h"
#include "linkage.h"
#include "release.h"
#include "releaseview.h"
#include "test.h"
#include "testview.h"
#include "track.h"
#include "trackview.h"
#include "user.h"
