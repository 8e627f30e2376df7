// dbunits.h - the declarations of every record unit, one header per unit
// (named after its table or view in lower case).  A new unit adds its
// header here; db.h includes this file, so callers include only db.h.
#pragma once

#include "defect.h"
#include "defectview.h"
#include "featureview.h"
#include "history.h"
#include "historyview.h"
#include "host.h"
#include "note.h"
#include "noteview.h"
#include "size.h"
#include "sizeview.h"
#include "user.h"
#include "verify.h"
#include "verifyview.h"
