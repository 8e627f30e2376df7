// defect.cpp - the record units defect and feature of DEFECTS: the insert,
// the reads by name and id (one of them locking), the list of an item's
// duplicates, the tests by component, name and duplicate, the state changes
// of both kinds (each one fixed UPDATE with its state word in the text), the
// two modifies from a record, the traversal of the design-size-review items
// and the repairs of the restore program.
//
// Runs in the worker, the start-up check and the archive and restore
// programs, inside the caller's transaction (nothing here commits).  Every
// database error takes the fatal-error path.  The statements name only the
// 22 columns of DefectRecord; the configurable-field columns behind them are
// written and read by the configurable-field code.  No update tests the
// item's state: the transactions decide which change is allowed.
#include "db.h"

// ---------------------------------------------------------------------------
// Unit defect.

// Add: the 22 columns from the record; every text cleaned; 0.
int dbgDefectAdd(DefectRecord *defectRecord) { return dbAdd(tableDefects, defectRecord); }

// Removes the item (the archive program); 0.
int dbgDefectDelete(int id) {
    static DbStatement s = {"DELETE FROM DEFECTS WHERE ID=?1"};
    return dbChange(s, {id});
}

// 1 when the component has an item of either kind that is neither closed nor
// canceled, else 0.
int dbgDefectExistsActiveForComp(int compId) {
    static DbStatement s = {"SELECT COUNT(*) FROM DEFECTS WHERE COMPID=?1 AND STATE NOT IN ('closed','canceled')"};
    return dbExists(s, {compId});
}

// 1 when the component has a defect in design, size or review, else 0.
int dbgDefectExistsDsrForComp(int compId) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM DEFECTS WHERE COMPID=?1 AND STATE IN ('design','size','review') AND TYPE IN ('defect')"};
    return dbExists(s, {compId});
}

// 1 when the component has a defect in verify, else 0.
int dbgDefectExistsVerifyForComp(int compId) {
    static DbStatement s = {"SELECT COUNT(*) FROM DEFECTS WHERE COMPID=?1 AND STATE IN ('verify') AND TYPE IN ('defect')"};
    return dbExists(s, {compId});
}

// Get by name, either kind: 0 read, 1 none (record untouched).
int dbgDefectGet(DefectRecord *defectRecord, const char *name) {
    static DbStatement s = {DEFECTS_SELECT " WHERE NAME=?1"};
    return dbRead(s, tableDefects, defectRecord, {name});
}

// Get by name with lock: the row stays locked until the caller's transaction
// ends.  0 read, 1 none.
int dbgDefectGetLock(DefectRecord *defectRecord, const char *name) {
    static DbStatement s = {DEFECTS_SELECT " WHERE NAME=?1"};
    return dbReadLock(s, tableDefects, defectRecord, {name});
}

// Get by id, either kind: 0 read, 1 none.
int dbgDefectGetById(DefectRecord *defectRecord, int id) {
    static DbStatement s = {DEFECTS_SELECT " WHERE ID=?1"};
    return dbRead(s, tableDefects, defectRecord, {id});
}

// Every item returned as a duplicate of the named one, one block per row:
// 0, or 1 when none.
int dbgDefectGetDuplicates(List *list, const char *duplicate) {
    static DbStatement s = {DEFECTS_SELECT " WHERE DUPLICATE=?1"};
    return dbList(s, tableDefects, list, {duplicate});
}

// Gives the item a new owner and component; 0.
int dbgDefectAssign(int id, const char *lastUpdate, const char *assignDate, int ownerId, int compId) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,ASSIGNDATE=?3,OWNERID=?4,COMPID=?5 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, assignDate, ownerId, compId});
}

// Accept with an answer: state working; 0.
int dbgDefectAccept(int id, const char *lastUpdate, const char *responseDate, const char *answer) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,RESPONSEDATE=?3,ANSWER=?4,STATE='working' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, responseDate, answer});
}

// State canceled; 0.
int dbgDefectCancel(int id, const char *lastUpdate, const char *endDate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,ENDDATE=?3,STATE='canceled' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, endDate});
}

// State verify; 0.
int dbgDefectVerify(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,STATE='verify' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

// State closed; 0.
int dbgDefectClose(int id, const char *lastUpdate, const char *endDate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,ENDDATE=?3,STATE='closed' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, endDate});
}

// State open again: end date, answer and duplicate emptied; 0.
int dbgDefectReopen(int id, const char *lastUpdate, const char *assignDate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,ASSIGNDATE=?3,ENDDATE=NULL,ANSWER=NULL,DUPLICATE=NULL,"
                            "STATE='open' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, assignDate});
}

// State returned with an answer and, for a duplicate, the other item's name; 0.
int dbgDefectReturn(int id, const char *lastUpdate, const char *responseDate, const char *answer,
                    const char *duplicate) {
    static DbStatement s = {
        "UPDATE DEFECTS SET LASTUPDATE=?2,RESPONSEDATE=?3,ANSWER=?4,DUPLICATE=?5,STATE='returned' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, responseDate, answer, duplicate});
}

// The link to a primary emptied, for a returned duplicate that moves on by
// another step than reopen (either kind); 0.
int dbgDefectDropDuplicate(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,DUPLICATE=NULL WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

// Only the time of the last change; 0.
int dbgDefectUpdate(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

// The defect's changeable columns from the record, texts unchanged, for the
// row id; 0.
int dbgDefectModify(DefectRecord *defectRecord, int id) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?1,SEVERITY=?2,PREFIX=?3,ORIGINID=?4,RELEASEID=?5,ENVNAME=?6,"
                            "LEVELNAME=?7,REFERENCE=?8,ABSTRACT=?9,ANSWER=?10 WHERE ID=?11"};
    const DefectRecord &r = *defectRecord;
    return dbChange(s, {r.lastUpdate, r.severity, r.prefix, r.originId, r.releaseId, r.envName, r.levelName,
                        r.reference, r.abstract, r.answer, id});
}

// A new name for the item; 0.
int dbgDefectRename(int id, const char *lastUpdate, const char *name) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,NAME=?3 WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, name});
}

// Every item that names duplicate as the item it duplicates names
// newDuplicate instead; 0.
int dbgDefectRenameDuplicates(const char *duplicate, const char *lastUpdate, const char *newDuplicate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,DUPLICATE=?3 WHERE DUPLICATE=?1"};
    return dbChange(s, {duplicate, lastUpdate, newDuplicate});
}

// 1 when an item names duplicate as the item it duplicates, else 0.
int dbgDefectDuplicateExists(const char *duplicate) {
    static DbStatement s = {"SELECT COUNT(*) FROM DEFECTS WHERE DUPLICATE=?1"};
    return dbExists(s, {duplicate});
}

// The same for the items opened by originId.
int dbgDefectDuplicateByUserIdExists(const char *duplicate, int originId) {
    static DbStatement s = {"SELECT COUNT(*) FROM DEFECTS WHERE DUPLICATE=?1 AND ORIGINID=?2"};
    return dbExists(s, {duplicate, originId});
}

// 1 when a defect or feature has the name, else 0.
int dbgDefectNameExists(const char *name) {
    static DbStatement s = {"SELECT COUNT(*) FROM DEFECTS WHERE NAME=?1"};
    return dbExists(s, {name});
}

// Cursor over the items above id in design, size or review (open flag
// defectC1_open).
int dbgDefectGetListDSR(int mode, DefectRecord *defectRecord, int id) {
    static DbCursor defectC1 = {{DEFECTS_SELECT " WHERE ID>?1 AND STATE IN ('design','size','review')"}};
    return dbScan(defectC1, mode, tableDefects, defectRecord, {id});
}

// The component's items of both kinds not yet verified, closed or canceled,
// one block per row: 0, or 1 when none.
int dbgDefectGetNotReadyVerifyByComp(List *list, int compId) {
    static DbStatement s = {
        DEFECTS_SELECT " WHERE COMPID=?1 AND STATE IN ('open','returned','working','design','size','review')"};
    return dbList(s, tableDefects, list, {compId});
}

// 1 when an item has the id, else 0.
int dbgDefectFeatureExists(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM DEFECTS WHERE ID=?1"};
    return dbExists(s, {id});
}

// Points every item whose release is not releaseId and names no release at
// newReleaseId (the restore program); 0.
int dbgDefectModifyReleaseId(int releaseId, int newReleaseId) {
    static DbStatement s = {"UPDATE DEFECTS SET RELEASEID=?2 WHERE RELEASEID!=?1 AND "
                            "NOT EXISTS (SELECT 1 FROM RELEASES r WHERE r.ID=DEFECTS.RELEASEID)"};
    return dbChange(s, {releaseId, newReleaseId});
}

// Moves every item in state to newState unless it still has a verification
// row in notReady or ready (the restore program); 0.
int dbgDefectModifyStateToClosed(const char *state, const char *newState) {
    static DbStatement s = {"UPDATE DEFECTS SET STATE=?2 WHERE STATE=?1 AND NOT EXISTS (SELECT 1 FROM VERIFY v "
                            "WHERE v.DEFECTID=DEFECTS.ID AND v.STATE IN ('notReady','ready'))"};
    return dbChange(s, {state, newState});
}

// Moves every item in state to newState; 0.
int dbgDefectModifyStateToVerify(const char *state, const char *newState) {
    static DbStatement s = {"UPDATE DEFECTS SET STATE=?2 WHERE STATE=?1"};
    return dbChange(s, {state, newState});
}

// The number of items whose id is above id (the daemon's start-up check).
int dbgDefectCountInvalidId(int id) {
    static DbStatement s = {"SELECT COUNT(*) FROM DEFECTS WHERE ID>?1"};
    return dbCount(s, {id});
}

// ---------------------------------------------------------------------------
// Unit feature.

// Accept: state working, the answer kept; 0.
int dbgFeatureAccept(int id, const char *lastUpdate, const char *responseDate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,RESPONSEDATE=?3,STATE='working' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, responseDate});
}

// State canceled; 0.
int dbgFeatureCancel(int id, const char *lastUpdate, const char *endDate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,ENDDATE=?3,STATE='canceled' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, endDate});
}

// State design; 0.
int dbgFeatureDesign(int id, const char *lastUpdate, const char *responseDate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,RESPONSEDATE=?3,STATE='design' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, responseDate});
}

// State size; 0.
int dbgFeatureSize(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,STATE='size' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

// State review; 0.
int dbgFeatureReview(int id, const char *lastUpdate) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?2,STATE='review' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate});
}

// State open again: end date and duplicate emptied, the answer kept; 0.
int dbgFeatureReopen(int id, const char *lastUpdate, const char *assignDate) {
    static DbStatement s = {
        "UPDATE DEFECTS SET LASTUPDATE=?2,ASSIGNDATE=?3,ENDDATE=NULL,DUPLICATE=NULL,STATE='open' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, assignDate});
}

// State returned with an answer and, for a duplicate, the other item's name; 0.
int dbgFeatureReturn(int id, const char *lastUpdate, const char *responseDate, const char *answer,
                     const char *duplicate) {
    static DbStatement s = {
        "UPDATE DEFECTS SET LASTUPDATE=?2,RESPONSEDATE=?3,ANSWER=?4,DUPLICATE=?5,STATE='returned' WHERE ID=?1"};
    return dbChange(s, {id, lastUpdate, responseDate, answer, duplicate});
}

// The feature's changeable columns from the record, texts unchanged, for the
// row id; 0.
int dbgFeatureModify(DefectRecord *defectRecord, int id) {
    static DbStatement s = {"UPDATE DEFECTS SET LASTUPDATE=?1,PREFIX=?2,REFERENCE=?3,ABSTRACT=?4,ORIGINID=?5 WHERE ID=?6"};
    const DefectRecord &r = *defectRecord;
    return dbChange(s, {r.lastUpdate, r.prefix, r.reference, r.abstract, r.originId, id});
}

// 1 when a defect or feature has the name, else 0.
int dbgFeatureNameExists(const char *name) {
    static DbStatement s = {"SELECT COUNT(*) FROM DEFECTS WHERE NAME=?1"};
    return dbExists(s, {name});
}

// 1 when the component has a feature in design, size or review, else 0.
int dbgFeatureExistsDsrForComp(int compId) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM DEFECTS WHERE COMPID=?1 AND STATE IN ('design','size','review') AND TYPE IN ('feature')"};
    return dbExists(s, {compId});
}

// 1 when the component has a feature in verify, else 0.
int dbgFeatureExistsVerifyForComp(int compId) {
    static DbStatement s = {
        "SELECT COUNT(*) FROM DEFECTS WHERE COMPID=?1 AND STATE IN ('verify') AND TYPE IN ('feature')"};
    return dbExists(s, {compId});
}
