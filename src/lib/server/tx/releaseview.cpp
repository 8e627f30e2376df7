// releaseview.cpp - a release shown in text: the view transaction (call 85)
// and the display callbacks of RELEASEVIEW rows, which the report
// transaction uses as well.
//
// Runs in the worker inside a read transaction; the text streams to the
// client while the transaction runs (sending blocks on the connection).
// A refusal is one message in the request's message buffer; nothing is
// written to the database.
#include <string>

#include "exits.h"
#include "msg.h"
#include "svlog.h"
#include "transactions.h"
#include "txdisplay.h"
#include "txrelease.h"
#include "txsteps.h"

// Shows one release, deleted releases included: the stanza (kind 0 or 3) or
// the process configuration (kind 4).
int txReleaseView(const char *release, int viewForm, char *msgBuff) {
    const char *action = "ReleaseView";
    status(action, argText(release), nullptr);
    ReleaseViewRecord view;
    int rc = releaseViewGet(release, &view, msgBuff);
    if (rc != 0) return rc;
    if ((rc = releaseAccess(&view, action, msgBuff)) != 0) return rc;
    std::string form = std::to_string(viewForm);
    if ((rc = txUserExit(action, USER_EXIT_CHECKED, {release, form.c_str()}, msgBuff)) != 0) return rc;
    if (viewForm == 0 || viewForm == 3) {
        releaseViewSDisplay(&view, msgFormat(794), nullptr);
    } else if (viewForm == 4) {
        releaseProcessViewDisplay(&view, msgFormat(1220), nullptr);
    }
    if (int failed = dbCommit()) return failed;
    audit(action, argText(release), nullptr);
    txUserExit(action, USER_EXIT_COMMITTED, {release, form.c_str()}, msgBuff);
    return 0;
}

// The tracking switch is shown from binding; the row's track column is not
// shown.

// The stanza form of a ReleaseView row.
int releaseViewSDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ReleaseViewRecord *>(row);
    return displayFields(
        stream, format, false,
        {r->name, r->compName, r->relProcess, r->binding, r->approve, r->fix, r->lvl, r->test, r->userLogin,
         r->userName, r->userArea, r->addDate, r->dropDate, r->lastUpdate, r->description});
}

// The raw form of a ReleaseView row.
int releaseViewRDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ReleaseViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->name, r->compName, r->relProcess, r->userLogin, r->userName, r->userArea, r->addDate,
                          r->dropDate, r->lastUpdate, r->description, r->binding, r->approve, r->fix, r->lvl, r->test});
}

// The table form of a ReleaseView row.
int releaseViewTDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ReleaseViewRecord *>(row);
    return displayFields(stream, format, true,
                         {r->name, r->compName, r->relProcess, r->userLogin, r->userName, r->userArea, r->addDate,
                          r->dropDate, r->lastUpdate});
}

// The process configuration of a ReleaseView row.
int releaseProcessViewDisplay(void *row, const char *format, FILE *stream) {
    auto *r = static_cast<ReleaseViewRecord *>(row);
    return displayFields(stream, format, false,
                         {r->name, r->relProcess, r->binding, r->approve, r->fix, r->lvl, r->test});
}
