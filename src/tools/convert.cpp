// convert.cpp - numconv's conversion of one file from the type binary to
// the type long.
//
// Runs in the numconv process as the family account.  The committed version
// is rebuilt from the binary directory into a private temporary file and
// judged by the server's own content test (vcFileType); only the type word
// of the file's row changes, since binary and long files share the form of
// their binary directory.  The change is committed by numconv's single
// commit at the end of the run.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "db.h"
#include "etc.h"
#include "msg.h"
#include "numconv.h"
#include "vc.h"

volatile int numconvDbFailed = 0;

int numconvRestart() {
    numconvDbFailed = 1;
    return 0;
}

int convertFile(const FileViewRecord *row, const char *label, char *msgBuff) {
    if (strcmp(row->type, "binary") != 0) {
        msgLoad(msgBuff, 1238, label);
        return 0;
    }
    // A file created under a track process has no committed version until
    // its commit: there is nothing to judge yet, and the run goes on.
    if (row->versionId <= 0 || row->versionSID[0] == '\0') {
        msgLoad(msgBuff, 1737, label);
        return 0;
    }
    char tmp[] = "/tmp/numconvXXXXXX";
    int fd = mkstemp(tmp);
    if (fd < 0) return error(msgGet(426, errnoText(errno), "open", tmp)), msgLoad(msgBuff, 1241, label);
    close(fd);
    int rc = vcGet(VC_BINARY, row->sourceId, row->versionSID, 1, "", tmp, "", "", msgBuff);
    int type = VC_BINARY;
    if (rc == 0) {
        char *notice = static_cast<char *>(space(MSG_BUFF_SIZE));  // the content test's own notice
        rc = vcFileType(tmp, &type, label, notice);
        free(notice);
        if (rc != 0) msgLoad(msgBuff, 1241, label);
    }
    unlink(tmp);
    if (rc != 0) return rc;
    if (type == VC_TEXT) msgLoad(msgBuff, 1240, label);
    if (type != VC_LONG) {
        if (type != VC_TEXT) msgLoad(msgBuff, 1239, label);
        return 0;
    }
    static DbStatement toLong = {"UPDATE FILES SET TYPE='long' WHERE ID=?1 AND TYPE='binary'"};
    dbChange(toLong, {row->id});
    if (numconvDbFailed) return msgLoad(msgBuff, 1241, label);
    return 0;
}
