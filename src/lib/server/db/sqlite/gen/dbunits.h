// dbunits.h - the declarations of every record unit, one header per unit
// (named after its table or view in lower case).  A new unit adds its
// header here; db.h includes this file, so callers include only db.h.
#pragma once

#include "change.h"
#include "changeextr.h"
#include "changeview.h"
#include "file.h"
#include "filesout.h"
#include "filesoutview.h"
#include "fileview.h"
#include "host.h"
#include "path.h"
#include "user.h"
#include "userref.h"
#include "version.h"
