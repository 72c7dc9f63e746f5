#include <gtest/gtest.h>

#include "system/system_config.h"

TEST(SystemConfig, placeholder) { CreateSystemConfig(8, 1); EXPECT_EQ(Config().bpm, 160.0f); }
