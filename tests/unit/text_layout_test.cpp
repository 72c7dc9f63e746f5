#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "util/text/text.h"

TEST(TextFormat, LongOutputIsNeverCutOrOverrun) {
  const std::string word(300, 'x');
  const std::string text = FormatPrintf("%s-%d-%s", word.c_str(), 42, word.c_str());
  EXPECT_EQ(text, word + "-42-" + word);
  EXPECT_EQ(FormatPrintf("%s", ""), "");
  // File text goes in as an argument, so its conversions are printed, not run.
  const char* from_file = "100% %n %s %08x";
  EXPECT_EQ(FormatPrintf("%s", from_file), from_file);
}

TEST(TextLayout, UnitScaleFollowsTheViewportWidth) {
  EXPECT_FLOAT_EQ(TextUnitScale(1280), 1.0f);
  EXPECT_FLOAT_EQ(TextUnitScale(2560), 2.0f);
  EXPECT_FLOAT_EQ(TextUnitScale(640), 0.5f);
}

TEST(TextLayout, VerticalOffsetPerAlignment) {
  struct Case {
    int valign;
    float box, spacing, first, whole;
    int newlines;
    float expected;
  } cases[] = {
      // One line, bottom: the baseline starts at the y position.
      {2, 300, 1, 40, 40, 0, 0},
      {3, 300, 1, 40, 40, 0, 0},
      // Top: the first line hangs from the top of the box.
      {0, 300, 1, 40, 40, 0, 260},
      // Centred: the block's middle at the box's middle.
      {1, 300, 1, 40, 40, 0, (300 - 40) * 0.5f + 40 - 40},
      // Three line feeds widen the block by half a spaced line per feed after the first.
      {2, 300, 1.5f, 40, 160, 3, 160 + 40 * 1.5f * 2 * 0.5f - 40},
      {1, 300, 1.5f, 40, 160, 3, (300 - 220) * 0.5f + 220 - 40},
      // A single feed adds nothing.
      {2, 300, 2, 40, 90, 1, 50},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(TextLayoutOffset(c.valign, c.box, c.spacing, c.first, c.whole, c.newlines),
                    c.expected)
        << "valign " << c.valign << " newlines " << c.newlines;
  }
  testsupport::ThrowOnFatal guard;
  for (int bad : {-1, 4}) {
    try {
      TextLayoutOffset(bad, 300, 1, 40, 40, 0);
      ADD_FAILURE() << "valign " << bad << " accepted";
    } catch (const FatalException& e) {
      EXPECT_EQ(e.error.message, "Unrecognized Y alignment of text!");
    }
  }
}
