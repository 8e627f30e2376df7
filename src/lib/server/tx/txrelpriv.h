// txrelpriv.h - what the release transactions and the release process unit
// share inside the transactions library: the announcements of the approver
// and environment list members that procApproverCreate and procEnvCreate
// add during a release transaction.
#pragma once

// Forgets the members added by an earlier, refused transaction.  A release
// transaction calls it before its first step.
void relListsBegin();
// Queues the notification and writes the audit line of every member added
// since relListsBegin, then forgets them.  Called after the commit.
void relListsPublish();
