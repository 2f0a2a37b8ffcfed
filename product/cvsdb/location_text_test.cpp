// A Database value is shown without its password in every form that libpq reads, and nothing
// else of it changes; blanks around it are no part of it.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <string>

#include "product/cvsdb/location_text.h"

namespace {

// Both MaskedLocation tests walk this one table, so a new row is checked against its expected text
// and, when it has a secret, against libpq's own parser as well.
struct MaskCase {
    const char* location;
    const char* masked;
    const char* secret;  // the password as libpq reads it ("" when none)
};

// The secret is the decoded password, not the text as written: p%40ss in the URI stands here as
// p@ss. An empty secret also marks two rows that do carry password text, the unterminated quote
// and the URI with two @ signs, which the comparison with libpq leaves out.
const MaskCase kMaskCases[] = {
    {"/var/lib/corvane/corvane.db", "/var/lib/corvane/corvane.db", ""},
    {"host=db user=zal dbname=corvane", "host=db user=zal dbname=corvane", ""},
    {"host=db user=postgres password=S3KRIT4", "host=db user=postgres password=***", "S3KRIT4"},
    {"host=db password = 'x y' dbname=c", "host=db password = *** dbname=c", "x y"},
    {"host=db password='it\\'s' port=5432", "host=db password=*** port=5432", "it's"},
    {"host=db password=a\\ b dbname=c", "host=db password=*** dbname=c", "a b"},
    {"password=first host=db", "password=*** host=db", "first"},
    {"host=db password='unterminated", "host=db password=***", ""},
    {"dbname='host=db password=inner'", "dbname=***", "inner"},
    {"postgresql://zal:pw@db/corvane", "postgresql://zal:***@db/corvane", "pw"},
    {"postgres://zal:p%40ss@db:5432/c", "postgres://zal:***@db:5432/c", "p@ss"},
    {"postgresql://zal@db/corvane", "postgresql://zal@db/corvane", ""},
    {"postgresql://db/corvane?user=zal&password=S3KRIT4&sslmode=require",
     "postgresql://db/corvane?user=zal&password=***&sslmode=require", "S3KRIT4"},
    {"postgresql://db/c?pass%77ord=hidden", "postgresql://db/c?pass%77ord=***", "hidden"},
    {"postgresql://u:a@b@[::1]:5432/c", "postgresql://u:***@[::1]:5432/c", ""},
};

TEST(MaskedLocation, HidesEveryPasswordAndKeepsTheRest) {
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(Cvsdb_MaskedLocation(c.location), c.masked);
        // Blanks around the value change nothing of the masking.
        const std::string padded = std::string("  ") + c.location + " \t";
        EXPECT_EQ(Cvsdb_MaskedLocation(Cvsdb_TrimmedLocation(padded)), c.masked);
        // Searching for an empty string succeeds at position 0, so without this guard a row
        // without a secret would fail the check below.
        if (c.secret[0] != '\0') {
            // The padded text is masked untrimmed here, and only the absence of the secret is
            // checked, not the exact result.
            EXPECT_EQ(Cvsdb_MaskedLocation(padded).find(c.secret), std::string::npos);
        }
    }
}

TEST(MaskedLocation, AgreesWithLibpqOnWhatThePasswordIs) {
    for (const MaskCase& c : kMaskCases) {
        if (c.secret[0] == '\0') {
            continue;
        }
        SCOPED_TRACE(c.location);
        char* error = nullptr;
        PQconninfoOption* options = PQconninfoParse(c.location, &error);
        // PQfreemem accepts the null that is left here when the parse succeeds.
        PQfreemem(error);
        // The loop below reads through options, so a string that libpq cannot parse has to end the
        // test here.
        ASSERT_NE(options, nullptr);
        std::string password;
        std::string dbname;
        // The array ends with an entry whose keyword is null. The values belong to it, so they are
        // copied before PQconninfoFree.
        for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
            if (o->val != nullptr && std::string(o->keyword) == "password") {
                password = o->val;
            }
            if (o->val != nullptr && std::string(o->keyword) == "dbname") {
                dbname = o->val;
            }
        }
        PQconninfoFree(options);
        // libpq reads a dbname that holds a connection string only at the connect.
        EXPECT_TRUE(password == c.secret || dbname.find(c.secret) != std::string::npos);
        const std::string masked = Cvsdb_MaskedLocation(c.location);
        EXPECT_EQ(masked.find(c.secret), std::string::npos) << masked;
    }
}

TEST(MaskedText, HidesThePasswordWhereverAMessageQuotesIt) {
    const std::string location = "host=db user=zal password=S3KRIT4";
    EXPECT_EQ(Cvsdb_MaskedText("the file host=db user=zal password=S3KRIT4 does not exist: "
                               "S3KRIT4",
                               location),
              "the file host=db user=zal password=*** does not exist: ***");
    // p%zz is no valid percent-encoding, so the password has to be found in the message as it is
    // written in the URI, not in a decoded form.
    EXPECT_EQ(
        Cvsdb_MaskedText("invalid percent-encoded token: \"p%zz\"", "postgresql://u:p%zz@db/c"),
        "invalid percent-encoded token: \"***\"");
    EXPECT_EQ(Cvsdb_MaskedText("no password here", "/var/lib/corvane.db"), "no password here");
}

TEST(TrimmedLocation, DropsTheBlanksAroundTheValueOnly) {
    EXPECT_EQ(Cvsdb_TrimmedLocation("  host=db password=x\t\r\n"), "host=db password=x");
    // The blank inside the path stays; only the outer two go.
    EXPECT_EQ(Cvsdb_TrimmedLocation(" /srv/my db.db "), "/srv/my db.db");
    EXPECT_EQ(Cvsdb_TrimmedLocation("   "), "");
    EXPECT_TRUE(Cvsdb_IsConnectionString(Cvsdb_TrimmedLocation("  host=db")));
    // host= marks a connection string at the start of the value, not further inside a path.
    EXPECT_FALSE(Cvsdb_IsConnectionString("/srv/host=db"));
}

}  // namespace
