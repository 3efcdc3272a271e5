// The output formats: the size table against the option labels of the
// resolution choices, and what a new source or project size selects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plugin/frame/Formats.h"
#include "plugin/schema/table.h"

namespace {

// The resolution choices and the format table share one index, so an option added, removed or
// moved in only one of them breaks this test. Both choices must carry the same list, since a
// selected format is used as the option index in each.
TEST(Formats, EveryFixedOptionLabelNamesItsSizeAndNoOtherOptionHasOne) {
  for (const char* choice : {"InResolution", "OutResolution"}) {
    SCOPED_TRACE(choice);
    const qv::schema::Param* p = qv::schema::findParam(choice);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->options.count, std::size_t(qv::kLastFixedFormat + 1));
    EXPECT_STREQ(p->options.items[qv::kFormatTimeline].label, "Timeline");
    EXPECT_STREQ(p->options.items[qv::kFormatCustomSize].label, "Custom Size");
    for (int i = 0; i <= qv::kLastFixedFormat; ++i) {
      const std::string label = p->options.items[i].label;
      SCOPED_TRACE(label);
      const qv::FormatSize* f = qv::fixedFormat(i);
      // Options below the first fixed format, Timeline and Custom Size, must give null; they have
      // no size to compare.
      ASSERT_EQ(f != nullptr, i >= qv::kFirstFixedFormat);
      if (!f) continue;
      const std::string size = std::to_string(f->width) + "x" + std::to_string(f->height);
      // Keeps the subtraction below from wrapping around on a short label. For 2048x1080 the last
      // ten characters must be the size with a space before it, so a longer number ending in the
      // same digits fails.
      ASSERT_GE(label.size(), size.size() + 1);
      EXPECT_EQ(label.substr(label.size() - size.size() - 1), " " + size);
      EXPECT_EQ(f->pixelAspect, 1.0);
    }
  }
}

TEST(Formats, GetFormatSizeWritesOnlyForFixedFormats) {
  // Both sides of the fixed range, 2 to 35; the odd negative start values reveal any write.
  for (int index : {-1, 0, 1, 36, 1000}) {
    int w = -5, h = -6;
    double a = -7.0;
    qv::getFormatSize(index, w, h, a);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -6);
    EXPECT_EQ(a, -7.0);
  }
  int w = 0, h = 0;
  double a = 0.0;
  qv::getFormatSize(2, w, h, a);
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(h, 1080);
  EXPECT_EQ(a, 1.0);
  qv::getFormatSize(35, w, h, a);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST(Formats, ANewSourceSelectsTheFirstFormatOfItsSizeAndAspect) {
  struct Case {
    double width, height, aspect;
    int format, sizeWidth, sizeHeight;
  };
  // Fractions of a pixel are cut off before the lookup, so 1920.7 finds 1920, while 1921 matches
  // nothing and becomes custom with its own size kept. An aspect of 1.0099 still passes as square
  // and 1.02 does not.
  const Case cases[] = {
      {1920, 1080, 1.0, 18, 1920, 1080},
      {720, 486, 1.0, 25, 720, 486},  // never 27, its twin
      {720, 576, 1.0, 28, 720, 576},
      {720, 486, 0.9, 1, 720, 486},  // every format is square
      {320, 240, 1.0, 35, 320, 240},
      {1920.7, 1080.2, 1.0, 18, 1920, 1080},
      {1920, 1080, 0.0, 18, 1920, 1080},  // no ratio from the host: square
      {1920, 1080, 1.0099, 18, 1920, 1080},
      {1920, 1080, 1.02, 1, 1920, 1080},
      {1921, 1080, 1.0, 1, 1921, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " @" << c.aspect);
    const qv::SourceFormat f = qv::connectedSourceFormat(c.width, c.height, c.aspect);
    EXPECT_EQ(f.format, c.format);
    EXPECT_EQ(f.width, c.sizeWidth);
    EXPECT_EQ(f.height, c.sizeHeight);
    EXPECT_EQ(f.showSizeControls, c.format == qv::kFormatCustomSize);
    EXPECT_TRUE(f.showSpatialEnhancement);
  }
}

// Unlike a connected source, a fixed match here also hides the spatial enhancement; only a custom
// size shows it.
TEST(Formats, WithoutASourceTheProjectSizeDecidesBySizeAlone) {
  qv::SourceFormat f = qv::projectFormat(4096, 2160);
  EXPECT_EQ(f.format, 5);
  EXPECT_EQ(f.width, 4096);
  EXPECT_EQ(f.height, 2160);
  EXPECT_FALSE(f.showSizeControls);
  EXPECT_FALSE(f.showSpatialEnhancement);
  // Cut to 1000, not rounded to 1001.
  f = qv::projectFormat(1000.9, 500);
  EXPECT_EQ(f.format, qv::kFormatCustomSize);
  EXPECT_EQ(f.width, 1000);
  EXPECT_TRUE(f.showSizeControls);
  EXPECT_TRUE(f.showSpatialEnhancement);
}

}  // namespace
