#include "color_encoding.h"

#include <gtest/gtest.h>

TEST(ColorEncoding, Placeholder) { EXPECT_EQ(EncodeColorWord(248, 0, 0), 0x1F); }
