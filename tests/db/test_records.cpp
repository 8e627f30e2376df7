// test_records.cpp - the nine kinds of operation through the user and host
// units: null rule, cleaning, widths, single-row reads, cursors and lists.
#include <cstring>

#include "dbtest.h"

// Counts rows of a fixed statement of the test's own.
static int count(const char *sql) {
    // Each call needs a statement object of its own: a static one would keep the text of the first
    // call.
    DbStatement *s = new DbStatement{sql};  // kept for the session, like a unit's
    return dbCount(*s, {});
}

TEST_F(DbTest, UserAddAndReadsFollowTheNullRule) {
    UserRecord added = addUser(10, "ann");
    // Asks the database itself, because a read turns NULL into "" and could not tell the two
    // apart.
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE ID=10 AND NAME IS NULL AND AREA IS NULL AND DROPDATE IS NULL"), 1);
    UserRecord r;
    // Filling the record with 'x' proves that the read writes the empty fields too; in a zeroed
    // record they would look right without being touched.
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgUserGetByLogin(&r, "ann"), 0);
    EXPECT_EQ(r.id, 10);
    EXPECT_STREQ(r.login, "ann");
    EXPECT_STREQ(r.name, "");
    EXPECT_STREQ(r.dropDate, "");
    EXPECT_STREQ(r.address, added.address);
    memset(&r, 'x', sizeof r);
    ASSERT_EQ(dbgUserGetById(&r, 10), 0);
    EXPECT_STREQ(r.superUser, "no");
}

TEST_F(DbTest, AReadThatFindsNothingLeavesTheRecordAsItWas) {
    UserRecord r, before;
    // The whole record is compared afterwards, so even one field cleared before the search failed
    // would show.
    memset(&r, 0xAB, sizeof r);
    before = r;
    EXPECT_EQ(dbgUserGetById(&r, 999), 1);
    EXPECT_EQ(dbgUserGetByLogin(&r, ""), 1);  // "" is NULL: it matches nothing
    EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
    EXPECT_EQ(dbgUserExists(""), 0);
    EXPECT_EQ(dbgUserExists("nobody"), 0);
}

TEST_F(DbTest, AddCleansTextsAndUpdatesStoreThemUnchanged) {
    UserRecord u{};
    u.id = 10;
    strcpy(u.login, "ann");
    // Adding turns '|' into '!' and tab and newline into a space each, giving "a!b c d 'e'". The
    // quotes stay single. The same text given to dbgUserModifyName below is stored as it stands.
    strcpy(u.name, "a|b\tc\nd 'e'");
    ASSERT_EQ(dbgUserAdd(&u), 0);
    UserRecord r{};
    ASSERT_EQ(dbgUserGetById(&r, 10), 0);
    EXPECT_STREQ(r.name, "a!b c d 'e'");
    ASSERT_EQ(dbgUserModifyName(10, now(), "a|b\tc\nd 'e'"), 0);
    ASSERT_EQ(dbgUserGetById(&r, 10), 0);
    EXPECT_STREQ(r.name, "a|b\tc\nd 'e'");
    ASSERT_EQ(dbgUserModifyName(10, now(), ""), 0);
    ASSERT_EQ(dbgUserGetById(&r, 10), 0);
    EXPECT_STREQ(r.name, "");
    EXPECT_EQ(restarts(), 0);
}

TEST_F(DbTest, AValueLongerThanItsColumnIsRefusedNeverCut) {
    UserRecord u{};
    u.id = 10;
    // The record was zeroed, so the last byte of the array stays the terminator.
    memset(u.login, 'a', sizeof u.login - 1);  // 31 characters: the most a login holds
    ASSERT_EQ(dbgUserAdd(&u), 0);
    UserRecord r{};
    ASSERT_EQ(dbgUserGetById(&r, 10), 0);
    EXPECT_EQ(strlen(r.login), 31u);
    memset(u.address, 'b', sizeof u.address - 1);  // 159
    u.id = 11;
    // Gives user 11 a login that differs from that of user 10.
    u.login[0] = 'b';
    ASSERT_EQ(dbgUserAdd(&u), 0);
    // The refused add below takes the fatal path, which rolls back the transaction. Without this
    // commit users 10 and 11 would be lost, and the later updates and reads of user 10 would find
    // no row.
    ASSERT_EQ(dbCommit(), 0);

    u.id = 12;
    // All 32 bytes are now letters, so the length check must not look for a terminator beyond the
    // field. The add is refused with DB_ERR_TOO_LONG, and no shortened login is stored.
    memset(u.login, 'c', sizeof u.login);  // no room for the terminator
    EXPECT_EQ(dbgUserAdd(&u), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, DB_ERR_TOO_LONG);
    EXPECT_EQ(dbgUserGetById(&r, 12), 1);

    std::string longLogin(32, 'd');  // an update is refused by the schema
    EXPECT_EQ(dbgUserModifyLogin(10, now(), longLogin.c_str()), 1);
    EXPECT_EQ(restarts(), 2);
    // The generic update carries the value inside the statement text, and a name of 64 characters
    // is refused there as well.
    std::string set = "name='" + std::string(64, 'n') + "'";
    EXPECT_EQ(dbModify(TBL_USERS, set.c_str(), "id=10"), 1);
    EXPECT_EQ(restarts(), 3);
    // The refused updates left the row as it was committed: the full login of 31 letters and no
    // name.
    ASSERT_EQ(dbgUserGetById(&r, 10), 0);
    EXPECT_EQ(std::string(r.login), std::string(31, 'a'));
    EXPECT_STREQ(r.name, "");
}

TEST_F(DbTest, ASingleRowReadOfTwoRowsTakesTheFatalPath) {
    addUser(10, "ann", "no");  // user 0 is "no" as well
    static DbStatement s = {USERS_SELECT " WHERE SUPERUSER=?1"};
    UserRecord r{};
    EXPECT_EQ(dbRead(s, tableUsers, &r, {"no"}), 1);
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(dbca.code, DB_ERR_TOO_MANY);
    EXPECT_EQ(dbgUserExists("ann"), 0);  // the transaction was rolled back
}

TEST_F(DbTest, UserDropRecreateAndColumnChanges) {
    addUser(10, "ann");
    // A drop only sets the drop date. The row stays, so the reads below still find it and
    // dbgUserExists still answers 1 until the user is recreated.
    ASSERT_EQ(dbgUserDrop(10, "96/01/02 03:04:05", "96/01/02 03:04:05"), 0);
    UserRecord r{};
    ASSERT_EQ(dbgUserGetByLogin(&r, "ann"), 0);
    EXPECT_STREQ(r.dropDate, "96/01/02 03:04:05");
    EXPECT_EQ(dbgUserExists("ann"), 1);
    ASSERT_EQ(dbgUserRecreate(10, now()), 0);
    ASSERT_EQ(dbgUserGetByLogin(&r, "ann"), 0);
    EXPECT_STREQ(r.dropDate, "");
    EXPECT_STREQ(r.login, "ann");

    // The year has three digits here and two in the drop above; the update must accept both
    // widths.
    ASSERT_EQ(dbgUserModifyName(10, "100/01/01 00:00:00", "Ann Smith"), 0);
    ASSERT_EQ(dbgUserModifyArea(10, now(), "dev"), 0);
    ASSERT_EQ(dbgUserModifyAddress(10, now(), "ann@elsewhere"), 0);
    ASSERT_EQ(dbgUserModifySuper(10, now(), "yes"), 0);
    ASSERT_EQ(dbgUserModifyLogin(10, now(), "anna"), 0);
    ASSERT_EQ(dbgUserGetById(&r, 10), 0);
    EXPECT_STREQ(r.name, "Ann Smith");
    EXPECT_STREQ(r.area, "dev");
    EXPECT_STREQ(r.address, "ann@elsewhere");
    EXPECT_STREQ(r.superUser, "yes");
    EXPECT_STREQ(r.login, "anna");
    ASSERT_EQ(dbgUserModifyNameNull(10, now()), 0);
    ASSERT_EQ(dbgUserModifyAreaNull(10, now()), 0);
    ASSERT_EQ(dbgUserGetById(&r, 10), 0);
    EXPECT_STREQ(r.name, "");
    EXPECT_STREQ(r.area, "");
    // The reads above give "" for NULL, so only a query can show that the Null functions stored
    // real NULLs.
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE ID=10 AND NAME IS NULL AND AREA IS NULL"), 1);

    EXPECT_EQ(dbgUserModifyId(999, 998), 0);  // no such row: 0, nothing changes
    // The row moves to the new number: 10 finds nothing afterwards and 20 does.
    ASSERT_EQ(dbgUserModifyId(10, 20), 0);
    EXPECT_EQ(dbgUserGetById(&r, 10), 1);
    EXPECT_EQ(dbgUserGetById(&r, 20), 0);
    EXPECT_EQ(restarts(), 0);
}

TEST_F(DbTest, UserListAndIdRangeCheck) {
    addUser(10, "ann");
    addUser(11, "bob");
    ASSERT_EQ(dbgUserDrop(11, now(), now()), 0);
    List *list = listNew();
    ASSERT_EQ(dbgUserGetList(list), 0);
    EXPECT_EQ(listSize(list), 4);  // InheritedAccess, the superuser, ann, bob (deleted)
    listRewind(list);
    int ids = 0;
    while (!listEnd(list)) ids += static_cast<UserRecord *>(listGet(list))->id;
    // The sum of 22 shows which four users were listed, without relying on their order.
    EXPECT_EQ(ids, 0 + 1 + 10 + 11);
    listFree(list, free);
    // Counts the users whose id lies above the argument. With ids 0, 1, 10 and 11 that is none
    // above 11, one above 10 and three above 0; the dropped user 11 counts too.
    EXPECT_EQ(dbgUserCountInvalidId(11), 0);
    EXPECT_EQ(dbgUserCountInvalidId(10), 1);
    EXPECT_EQ(dbgUserCountInvalidId(0), 3);

    static DbStatement wipe = {"DELETE FROM USERS"};
    ASSERT_EQ(dbChange(wipe, {}), 0);
    list = listNew();
    // An empty table gives 1 here, while the generic dbGetList answers 0 when it finds no rows.
    EXPECT_EQ(dbgUserGetList(list), 1);
    EXPECT_EQ(listSize(list), 0);
    listFree(list, free);
}

// The rows of a host cursor of the user, read to the end.
static std::vector<std::string> scan(int (*cursor)(int, HostRecord *, int), int userId) {
    std::vector<std::string> rows;
    HostRecord r{};
    // Mode 0 opens, mode 1 fetches and mode 2 closes. The loop ends on the mode 1 call that finds
    // no more rows and closes the cursor itself, so the last call meets a closed one; its answer
    // of 1 is ignored.
    cursor(0, &r, userId);
    while (cursor(1, &r, userId) == 0) rows.push_back(std::string(r.login) + "@" + r.name);
    cursor(2, &r, userId);
    return rows;
}

static void addHost(int userId, const char *name, const char *login) {
    HostRecord h{};
    h.userId = userId;
    strcpy(h.name, name);
    strcpy(h.login, login);
    // A failed ASSERT leaves only this helper, which must return void for it; the calling test
    // goes on.
    ASSERT_EQ(dbgHostAdd(&h), 0);
}

TEST_F(DbTest, HostEntriesAreExactTriples) {
    addUser(10, "ann");
    addHost(10, "h.example", "l");
    HostRecord r{};
    EXPECT_EQ(dbgHostGet(&r, 10, "h.example", "l"), 0);
    EXPECT_EQ(r.address, 0);
    EXPECT_EQ(dbgHostGet(&r, 10, "h.example", "m"), 1);
    EXPECT_EQ(dbgHostExists(10, "H.example", "l"), 0);
    EXPECT_EQ(dbgHostExists(10, "h.example", "l"), 1);
    // Asks whether the user has an entry other than the given pair. It is 0 while that pair stands
    // alone, and 1 below for another login on the same host and for another host with the same
    // login.
    EXPECT_EQ(dbgOtherHostsExist(10, "h.example", "l"), 0);
    addHost(10, "h.example", "m");
    EXPECT_EQ(dbgOtherHostsExist(10, "h.example", "l"), 1);
    ASSERT_EQ(dbgHostDelete(10, "h.example", "m"), 0);
    addHost(10, "g.example", "l");
    EXPECT_EQ(dbgOtherHostsExist(10, "h.example", "l"), 1);
    // Deleting an entry that does not exist is no error and leaves the others alone.
    EXPECT_EQ(dbgHostDelete(10, "nohost", "l"), 0);
    EXPECT_EQ(scan(dbgHostGetForUser, 10).size(), 2u);

    addHost(1, "x.example", "fam2");
    // Moves both entries of user 10 to user 11, although no such user was added. The entries of
    // user 1 must stay where they are.
    ASSERT_EQ(dbgHostModifyId(10, 11), 0);
    EXPECT_EQ(scan(dbgHostGetForUser, 10).size(), 0u);
    EXPECT_EQ(scan(dbgHostGetList, 11).size(), 2u);
    EXPECT_EQ(scan(dbgHostGetList, 1).size(), 2u);  // the seed entry and x.example
    EXPECT_EQ(restarts(), 0);
}

TEST_F(DbTest, CursorModesFollowTheProtocol) {
    // With the seed entry this makes two rows for user 1, so the third fetch of a traversal is the
    // one that ends it.
    addHost(1, "b.example", "fam");
    HostRecord r{};
    // mode 2 on a closed cursor: 1, nothing opened
    EXPECT_EQ(dbgHostGetForUser(2, &r, 1), 1);
    // mode 1 on a closed cursor opens it with this call's key and delivers
    EXPECT_EQ(dbgHostGetForUser(1, &r, 1), 0);
    EXPECT_EQ(dbgHostGetForUser(1, &r, 1), 0);
    EXPECT_EQ(dbgHostGetForUser(1, &r, 1), 1);  // end: closed
    EXPECT_EQ(dbgHostGetForUser(1, &r, 1), 0);  // a new traversal from the first row
    // mode 0 on an open cursor closes it
    EXPECT_EQ(dbgHostGetForUser(0, &r, 1), 1);
    EXPECT_EQ(dbgHostGetForUser(0, &r, 1), 0);
    // The cursor is open here and the answer is 1 all the same, as it was for a closed one: the
    // result of mode 2 does not tell whether there was anything to close.
    EXPECT_EQ(dbgHostGetForUser(2, &r, 1), 1);
    // a user without entries: the first mode 1 answers 1
    EXPECT_EQ(dbgHostGetForUser(0, &r, 77), 0);
    EXPECT_EQ(dbgHostGetForUser(1, &r, 77), 1);
}

TEST_F(DbTest, ACursorSeesTheRowsAsOfItsOpenAndTwoCursorsRunTogether) {
    addHost(1, "b.example", "fam");
    HostRecord r{}, s{};
    ASSERT_EQ(dbgHostGetForUser(0, &r, 1), 0);
    // The second cursor has its own position and is stepped once for each row of the first, so
    // neither may disturb the other.
    ASSERT_EQ(dbgHostGetList(0, &s, 1), 0);
    int rows = 0;
    while (dbgHostGetForUser(1, &r, 1) == 0) {
        rows++;
        addHost(1, (std::to_string(rows) + ".example").c_str(), "fam");  // changes during the scan
        ASSERT_EQ(dbgHostGetList(1, &s, 1), 0);
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(dbgHostGetList(1, &s, 1), 1);
    // A fresh scan sees the seed entry, b.example and the two hosts added during the loop,
    // 1.example and 2.example.
    EXPECT_EQ(scan(dbgHostGetList, 1).size(), 4u);
}
