// zero_fill: every byte of the range reads 0 afterwards and no byte around it
// changes, whatever the range's alignment to pages, in heap and in mapped
// blocks alike.
#include "platform/zero_fill.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct fill_case {
    const char* name;
    size_t block;  // bytes of the malloc block
    size_t offset; // where the range starts in it
    size_t count;  // bytes of the range
};

const fill_case fill_cases[] = {
    {"empty_range", 4096, 100, 0},
    {"inside_one_page", 1 << 16, 100, 1000},
    {"across_one_page_boundary", 1 << 16, 4000, 200},
    {"whole_pages_between_partial_ends", 1 << 20, 123, (1 << 19) + 7},
    {"large_mapped_block_from_its_start", (size_t(40) << 20), 0, (size_t(40) << 20) - 64},
    {"large_mapped_block_unaligned", (size_t(40) << 20), 4095, (size_t(36) << 20) + 4097},
};

class zero_fill_range : public testing::TestWithParam<fill_case> {};

TEST_P(zero_fill_range, reads_zero_inside_and_keeps_every_byte_around_it)
{
    const fill_case& c = GetParam();
    unsigned char* block = static_cast<unsigned char*>(std::malloc(c.block));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, c.block);
    EXPECT_EQ(zero_fill(block + c.offset, c.count), block + c.offset);
    size_t wrong_inside = 0, wrong_around = 0;
    for (size_t i = 0; i < c.block; ++i) {
        const bool inside = i >= c.offset && i < c.offset + c.count;
        if (inside && block[i] != 0)
            ++wrong_inside;
        if (!inside && block[i] != 0xAB)
            ++wrong_around;
    }
    EXPECT_EQ(wrong_inside, 0u);
    EXPECT_EQ(wrong_around, 0u);
    std::free(block);
}

INSTANTIATE_TEST_SUITE_P(ranges, zero_fill_range, testing::ValuesIn(fill_cases),
                         [](const testing::TestParamInfo<fill_case>& info) { return std::string(info.param.name); });

} // namespace
