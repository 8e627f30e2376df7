// Hostile names and texts through the real programs against a running tavod
// in a C and in a UTF-8 locale: every name that a user could not see or type
// back (controls, separators that look like a blank or like nothing,
// format characters, bytes that are no UTF-8) is refused when an object is
// made or renamed, every text with a control character but the newline and
// tab of remarks is refused, and nothing is stored.  Names stored before the
// test was this strict stay found by their own text: they are viewed and
// deleted.  The commands run in a UTF-8 locale, so that the server is the
// one that judges the characters that the command itself lets through.
#include <iterator>
#include <string>
#include <vector>

#include "msg.h"
#include "shellfixture.h"

namespace {

// The names that no object may be given, each with the excerpt of the
// refusal (message 1851): the name from the refused character on.
struct Hostile {
    const char *what;
    std::string name;
};

const std::vector<Hostile> &hostileNames() {
    static const std::vector<Hostile> names = {
        {"carriage return", "k\rm"},
        {"escape", "k\x1b[2Jm"},
        {"delete", "k\x7fm"},
        {"C1 next line", "k\xc2\x85m"},
        {"C1 control sequence introducer", "k\xc2\x9bm"},
        {"line separator", "k\xe2\x80\xa8m"},
        {"paragraph separator", "k\xe2\x80\xa9m"},
        {"no-break space", "k\xc2\xa0m"},
        {"ideographic space", "k\xe3\x80\x80m"},
        {"em space", "k\xe2\x80\x83m"},
        {"zero-width space", "k\xe2\x80\x8bm"},
        {"right-to-left override", "k\xe2\x80\xaem"},
        {"word joiner", "k\xe2\x81\xa0m"},
        {"byte-order mark", "k\xef\xbb\xbfm"},
        {"soft hyphen", "k\xc2\xadm"},
        {"stray continuation byte", "k\x85m"},
        {"overlong slash", "k\xc0\xafm"},
        {"surrogate", "k\xed\xa0\x80m"},
        {"field separator", "k|m"},
    };
    return names;
}

// The texts that no description, abstract or remark may hold.
const std::vector<Hostile> &hostileTexts() {
    static const std::vector<Hostile> texts = {
        {"carriage return", "one\rtwo"},
        {"escape", "one\x1b]0;x\x07two"},
        {"delete", "one\x7ftwo"},
        {"C1 next line", "one\xc2\x85two"},
        {"C1 string terminator", "one\xc2\x9ctwo"},
        {"line separator", "one\xe2\x80\xa8two"},
        {"form feed", "one\ftwo"},
        {"bare C1 byte", "one\x9btwo"},
        {"cut sequence", "one\xe2\x80"},
    };
    return texts;
}

// The fixture: ShellFixture's tavod started again in the locale of the
// test's parameter.
class HostileText : public ShellFixture, public ::testing::WithParamInterface<const char *> {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(tavodStop(family), 0);
        TavodOptions options;
        options.env = {std::string("LC_ALL=") + GetParam()};
        TavodStart run;
        ASSERT_EQ(tavodStart(family, {family.name, "1"}, &run, options), 0);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(tavodWaitReady(family, 1, 20000), 0);
    }

    // Runs line in a UTF-8 locale with V set to value.
    Shell with(const std::string &line, const std::string &value) {
        return sh(line, {"LC_ALL=C.UTF-8", "V=" + value});
    }

    // One number that the family's database answers to query.
    std::string count(const std::string &query) {
        std::string out;
        EXPECT_EQ(familySql(family, query, &out), 0) << query;
        return out;
    }

    // The rows of the tables that a refused command might have written.
    std::string rows() {
        return count("SELECT (SELECT COUNT(*) FROM COMPONENTS) || ' ' || (SELECT COUNT(*) FROM USERS) || ' ' ||"
                     " (SELECT COUNT(*) FROM RELEASES) || ' ' || (SELECT COUNT(*) FROM HOSTS) || ' ' ||"
                     " (SELECT COUNT(*) FROM DEFECTS) || ' ' || (SELECT group_concat(name) FROM COMPONENTS) ||"
                     " ' ' || (SELECT group_concat(login) FROM USERS) || ' ' ||"
                     " (SELECT group_concat(coalesce(description, '')) FROM COMPONENTS) || ' ' ||"
                     " (SELECT group_concat(coalesce(name, '') || coalesce(area, '')) FROM USERS);");
    }

    // Runs each command line with each text as V: every one is refused
    // with the escaped excerpt of the text (message 240) or the command's
    // own refusal of what it cannot convert (1150), and nothing is stored.
    template <size_t N>
    void expectRefused(const std::vector<Hostile> &texts, const char *const (&lines)[N]) {
        std::string before = rows();
        for (const Hostile &h : texts) {
            for (const char *line : lines) {
                SCOPED_TRACE(std::string(line) + ": " + h.what);
                Shell r = with(line, h.name);
                EXPECT_EQ(r.status, 1) << r.out;
                bool refused = false;
                for (const char *escape : {"\\x", "\\u", "\\U"})
                    refused = refused ||
                              r.err.find(std::string("0011-240 The text beginning with \"") + escape) != std::string::npos;
                EXPECT_TRUE(refused || r.err == msgGet(1150)) << r.err;
            }
        }
        EXPECT_EQ(rows(), before);
    }

    // Makes the component lib, the user alice and the release r1 that the
    // renames and the texts work on.
    void makeObjects() {
        for (const char *line : {"Component -create lib -parent root -process none",
                                 "User -create alice -address alice@localhost",
                                 "Release -create r1 -component root -process none"}) {
            Shell r = sh(line);
            ASSERT_EQ(r.status, 0) << line << "\n" << r.err;
        }
    }
};

TEST_P(HostileText, NoObjectIsMadeOrRenamedWithANameThatHoldsAHostileCharacter) {
    makeObjects();
    const char *const lines[] = {
        "Component -create \"$V\" -parent root -process none",
        "Component -modify lib -name \"$V\"",
        "User -create \"$V\" -address u@localhost",
        "User -modify alice -login \"$V\"",
        "Host -create \"$V@localhost\" -login alice",
        "Release -create \"$V\" -component root -process none",
        "Release -modify r1 -name \"$V\"",
    };
    std::string before = rows();
    for (const Hostile &h : hostileNames()) {
        for (const char *line : lines) {
            SCOPED_TRACE(std::string(line) + ": " + h.what);
            Shell r = with(line, h.name);
            EXPECT_EQ(r.status, 1) << r.out;
            // Refused as a name that holds a character that is not valid,
            // by the server or by the command (which adds 214, and refuses
            // a text that is no text of its locale with 1150); the server
            // never writes the refused character back as it is.
            bool refused = r.err.find("0011-241 ") != std::string::npos || r.err == msgGet(1150);
            EXPECT_EQ(r.err.find("0010-153 "), std::string::npos) << r.err;
            EXPECT_TRUE(refused) << r.err;
            bool byServer = r.err.find("0010-149 ") == std::string::npos && r.err != msgGet(1150);
            if (byServer && h.name != "k|m") {
                EXPECT_EQ(r.err.find(h.name.substr(1, h.name.size() - 2)), std::string::npos) << r.err;
            }
        }
    }
    EXPECT_EQ(rows(), before);
    // The good forms of the same names are taken.
    Shell r = with("Component -create \"$V\" -parent root -process none", "k m");
    EXPECT_EQ(r.status, 0) << r.err;
    r = with("Component -view \"$V\"", "k m");
    EXPECT_EQ(r.status, 0) << r.err;
    r = with("User -modify alice -login \"$V\"", "\xc3\xa9l\xc3\xa8ve");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_P(HostileText, NoDescriptionNameAreaAbstractOrRemarkHoldsAControlCharacter) {
    makeObjects();
    const char *const lines[] = {
        "Component -create c2 -parent root -process none -description \"$V\"",
        "Component -modify lib -description \"$V\"",
        "Release -create r2 -component root -process none -description \"$V\"",
        "Release -modify r1 -description \"$V\"",
        "User -create u2 -address u2@localhost -name \"$V\"",
        "User -modify alice -area \"$V\"",
        "Defect -open -component root -abstract \"$V\" -remarks fine",
        "Defect -open -component root -abstract fine -remarks \"$V\"",
    };
    expectRefused(hostileTexts(), lines);

    // What a text may hold: a no-break space in a description, but no '|'
    // (one field of a raw report line: refused, never changed), newlines
    // and tabs in remarks.
    Shell r = with("Component -modify lib -description \"$V\"", "one\xc2\xa0two|three");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("0011-240 The text beginning with \"|three\""), std::string::npos) << r.err;
    r = with("Component -modify lib -description \"$V\"", "one\xc2\xa0two");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(sh("Component -view lib").out.find("description      one\xc2\xa0two\n"), std::string::npos);
    r = with("Defect -open -component root -abstract fine -remarks \"$V\"", "line one\n\tline two\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count("SELECT COUNT(*) FROM NOTES WHERE remarks LIKE 'line one%line two%';"), "1\n");
}

// The format characters (category Cf) that no text of one line holds: a
// full name or an abstract that held one would reorder or hide what every
// other user sees of it.  Ordinary text in other scripts is stored as it is.
TEST_P(HostileText, NoFullNameOrAbstractHoldsAFormatCharacter) {
    const Hostile formats[] = {
        {"zero-width space", "Ann\xe2\x80\x8bLee"},
        {"zero-width joiner", "Ann\xe2\x80\x8dLee"},
        {"right-to-left mark", "Ann\xe2\x80\x8fLee"},
        {"left-to-right embedding", "Ann\xe2\x80\xaaLee"},
        {"right-to-left override", "Ann\xe2\x80\xaeLee"},
        {"word joiner", "Ann\xe2\x81\xa0Lee"},
        {"invisible plus", "Ann\xe2\x81\xa4Lee"},
        {"left-to-right isolate", "Ann\xe2\x81\xa6Lee"},
        {"pop directional isolate", "Ann\xe2\x81\xa9Lee"},
        {"byte-order mark", "Ann\xef\xbb\xbfLee"},
        {"soft hyphen", "Ann\xc2\xadLee"},
        {"Arabic letter mark", "Ann\xd8\x9cLee"},
        {"Mongolian vowel separator", "Ann\xe1\xa0\x8eLee"},
        {"interlinear annotation anchor", "Ann\xef\xbf\xb9Lee"},
        {"language tag", "Ann\xf3\xa0\x80\x81Lee"},
    };
    const char *const lines[] = {
        "User -create u2 -address u2@localhost -name \"$V\"",
        "Defect -open -component root -abstract \"$V\" -remarks fine",
    };
    expectRefused(std::vector<Hostile>(std::begin(formats), std::end(formats)), lines);

    const std::string ordinary = "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m \xe6\x9d\xb1\xe4\xba\xac \xd9\x85\xd8\xb1\xd9\x8a\xd9\x85";
    Shell r = with(lines[0], ordinary);
    EXPECT_EQ(r.status, 0) << r.err;
    r = with(lines[1], ordinary);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count("SELECT COUNT(*) FROM USERS WHERE login = 'u2' AND name = '" + ordinary + "';"), "1\n");
    EXPECT_EQ(count("SELECT COUNT(*) FROM DEFECTS WHERE abstract = '" + ordinary + "';"), "1\n");
}

TEST_P(HostileText, NamesStoredBeforeTheTestStayFoundAndCanBeDeleted) {
    makeObjects();
    // Names that an older server let through, controls among them, written
    // into the database as they would have been stored.
    const std::vector<Hostile> legacy = {
        {"line separator", "k\xe2\x80\xa8m"},
        {"no-break space", "n\xc2\xa0m"},
        {"zero-width space", "z\xe2\x80\x8bm"},
        {"carriage return", "x\ry"},
        {"delete", "x\x7fy"},
        {"C1 next line", "x\xc2\x85y"},
        {"escape", "x\x1b[7mREV"},
    };
    for (const Hostile &h : legacy) {
        SCOPED_TRACE(h.what);
        std::string hex;
        for (unsigned char c : h.name) {
            static const char digits[] = "0123456789ABCDEF";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        ASSERT_EQ(sh("Component -create old -parent root -process none").status, 0);
        ASSERT_EQ(sh("User -create old -address old@localhost").status, 0);
        ASSERT_EQ(familySql(family, "UPDATE COMPONENTS SET name = CAST(X'" + hex + "' AS TEXT) WHERE name = 'old';"
                                    "UPDATE USERS SET login = CAST(X'" + hex + "' AS TEXT) WHERE login = 'old';"),
                  0);
        Shell r = with("Component -view \"$V\"", h.name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(h.name), std::string::npos) << r.out;
        r = with("Component -modify \"$V\" -description kept", h.name);
        EXPECT_EQ(r.status, 0) << r.err;
        r = with("User -view \"$V\"", h.name);
        EXPECT_EQ(r.status, 0) << r.err;
        r = with("Component -delete \"$V\"", h.name);
        EXPECT_EQ(r.status, 0) << r.err;
        r = with("User -delete \"$V\"", h.name);
        EXPECT_EQ(r.status, 0) << r.err;
        // Deleted objects keep their rows; the next round makes new ones.
        ASSERT_EQ(familySql(family, "UPDATE COMPONENTS SET name = 'gone" + hex + "' WHERE name = CAST(X'" + hex + "' AS TEXT);"
                                    "UPDATE USERS SET login = 'gone" + hex.substr(0, 8) + "' WHERE login = CAST(X'" + hex + "' AS TEXT);"),
                  0);
        // A name that finds nothing is quoted back escaped.
        for (const char *line : {"Component -view \"$V\"", "User -view \"$V\""}) {
            r = with(line, h.name);
            EXPECT_EQ(r.status, 1) << line;
            for (unsigned char c : r.err) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << line << ": " << r.err;
            EXPECT_EQ(r.err.find(h.name), std::string::npos) << r.err;
        }
    }
}

TEST_P(HostileText, AReleaseOrLevelThatIsNotFoundOrDeletedIsQuotedBackEscaped) {
    makeObjects();
    // Each name with the form that a message quotes: controls by their code
    // point, and a backslash doubled so that a name spelled like an escape
    // reads apart from the control that the escape stands for.
    const struct {
        const char *what;
        std::string name, shown;
    } cases[] = {
        {"carriage return", "x\ry", "x\\u000dy"},
        {"escape", "x\x1b[7mREV", "x\\u001b[7mREV"},
        {"C1 next line", "x\xc2\x85y", "x\\u0085y"},
        {"backslash spelling an escape", "x\\u000dy", "x\\\\u000dy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string hex;
        for (unsigned char b : c.name) {
            static const char digits[] = "0123456789ABCDEF";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        const struct {
            const char *line;
            std::string said;
            bool deleted;  // looked up as a release of the name that was deleted
        } lookups[] = {
            {"Release -view \"$V\"", msgGet(475, c.shown.c_str()), false},
            {"Level -view \"$V\" -release r1", msgGet(33, c.shown.c_str(), "r1"), false},
            {"Level -create L9 -release \"$V\"", msgGet(476, c.shown.c_str(), "126/01/01 00:00:00"), true},
        };
        for (const auto &l : lookups) {
            SCOPED_TRACE(l.line);
            if (l.deleted) {
                // A release deleted under the name, as an older server could
                // have stored it.
                ASSERT_EQ(sh("Release -create old -component root -process none").status, 0);
                ASSERT_EQ(familySql(family, "UPDATE RELEASES SET name = CAST(X'" + hex + "' AS TEXT), dropDate = "
                                            "'126/01/01 00:00:00' WHERE name = 'old';"),
                          0);
            }
            Shell r = with(l.line, c.name);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(l.said), std::string::npos) << r.err;
            for (unsigned char b : r.err) EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7f)) << r.err;
            if (l.deleted) ASSERT_EQ(familySql(family, "DELETE FROM RELEASES WHERE dropDate IS NOT NULL;"), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, HostileText, ::testing::Values("C", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param) == "C" ? std::string("C") : std::string("Utf8");
                         });

}  // namespace
