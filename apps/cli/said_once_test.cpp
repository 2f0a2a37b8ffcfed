#include "apps/cli/said_once.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A look of watch: the refusal it finds ("" for sound settings, which clears the notice), and
// whether it is said.
struct Look {
    const char* refusal;
    bool said;
};

TEST(SaidOnce, SaysARefusalOnceAndAgainOnlyWhenItChangesOrReturns) {
    const std::vector<Look> looks = {
        {"MaxDeletes=lots", true}, {"MaxDeletes=lots", false}, {"MaxDeletes=lots", false},
        {"MaxDeletes=many", true}, {"MaxDeletes=many", false}, {"", false},
        {"MaxDeletes=many", true}, {"Encoding=EBCDIC", true},  {"MaxDeletes=many", true},
    };
    SaidOnce notice;
    for (std::size_t at = 0; at < looks.size(); ++at) {
        const std::string refusal = looks[at].refusal;
        bool said = false;
        if (refusal.empty()) {
            notice.clear();
        } else {
            said = notice.sayAgain(refusal);
        }
        EXPECT_EQ(said, looks[at].said) << "look " << at << ": " << refusal;
    }
}

}  // namespace
