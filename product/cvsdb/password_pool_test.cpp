// The pool that hashes person passwords ahead: a hash is only ever handed out for the exact text
// it was computed from, and entries of lines that never set them are dropped, not waited for.
#include "product/cvsdb/password_pool.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "product/cvsdb/password_hash.h"

namespace {

TEST(PasswordPool, HandsOutEachHashOnlyForItsOwnTextInSubmitOrder) {
    PasswordPool pool(2, 8);
    for (const char* text : {"alpha", "beta", "gamma", "beta", "delta"}) {
        pool.submit(text);
    }
    EXPECT_EQ(pool.take("never given"), std::nullopt) << "no entry of that text";

    const std::optional<std::string> beta = pool.take("beta");
    ASSERT_TRUE(beta.has_value());
    EXPECT_TRUE(Password_Matches("beta", *beta));
    EXPECT_FALSE(Password_Matches("alpha", *beta));
    EXPECT_EQ(pool.take("alpha"), std::nullopt) << "an older entry is dropped by a later take";

    // The same text twice gives two hashes of it, each salted on its own.
    const std::optional<std::string> again = pool.take("beta");
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(Password_Matches("beta", *again));
    EXPECT_NE(*again, *beta);
    EXPECT_EQ(pool.take("gamma"), std::nullopt);

    const std::optional<std::string> delta = pool.take("delta");
    ASSERT_TRUE(delta.has_value());
    EXPECT_TRUE(Password_Matches("delta", *delta));
    // The person cost is the OWASP minimum: 19 MiB, 2 passes, 1 lane.
    EXPECT_NE(delta->find("$m=19456,t=2,p=1$"), std::string::npos) << *delta;
}

TEST(PasswordPool, AFullPoolDropsItsOldestFinishedEntryInsteadOfWaitingForATake) {
    PasswordPool pool(1, 2);
    for (const char* text : {"one", "two", "three", "four", "five"}) {
        pool.submit(text);  // returns although nothing is taken
    }
    EXPECT_EQ(pool.take("one"), std::nullopt);
    const std::optional<std::string> five = pool.take("five");
    ASSERT_TRUE(five.has_value());
    EXPECT_TRUE(Password_Matches("five", *five));

    pool.submit("six");
    pool.clear();
    EXPECT_EQ(pool.take("six"), std::nullopt);
}

}  // namespace
