// The table of where each title starts keeps four bytes a title and still gives offsets past
// 4 GiB, as a list of that much text would need.
#include "vault/joined_titles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sorvane::testing {
namespace {

constexpr std::uint64_t GIB_4 = std::uint64_t{1} << 32;

TEST(TitleStartsTest, GivesBackOffsetsOnEitherSideOf4GiB) {
    const std::vector<std::uint64_t> offsets = {
        0, 5, GIB_4 - 1, GIB_4, GIB_4 + 3, 2 * GIB_4 + 7, 3 * GIB_4, 5 * GIB_4 + 1,
    };
    TitleStarts starts;
    for (const std::uint64_t offset : offsets) {
        starts.push_back(offset);
    }
    ASSERT_EQ(starts.size(), offsets.size());
    for (std::size_t row = 0; row < offsets.size(); ++row) {
        EXPECT_EQ(starts[row], offsets[row]) << row;
    }
    // Cut back below 4 GiB and grown again: the offsets past it are where they were.
    starts.truncate(3);
    EXPECT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[2], GIB_4 - 1);
    for (std::size_t row = 3; row < offsets.size(); ++row) {
        starts.push_back(offsets[row]);
    }
    for (std::size_t row = 0; row < offsets.size(); ++row) {
        EXPECT_EQ(starts[row], offsets[row]) << row;
    }
    EXPECT_EQ(sizeof(std::uint32_t) * starts.size(), 4 * offsets.size());
}

}  // namespace
}  // namespace sorvane::testing
