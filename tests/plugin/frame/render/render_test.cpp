// The render entry through a host: image checks with their messages and
// statuses, the black fill without a source, and the frame copied from
// images of any bounds and row bytes (read and written only inside their
// memory: the host poisons row padding under AddressSanitizer).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/ofx/host/session.h"
#include "tests/support/config_folder.h"

namespace {

// Instances read the GPU configuration file: a folder of the tests' own.
const testing::Environment* const kConfigFolder =
    testing::AddGlobalTestEnvironment(new qv::test::ConfigFolderEnvironment);

using qv::host::HostImage;
using qv::host::HostOptions;
using qv::host::Instance;
using qv::host::MessageRecord;
using qv::host::Session;

// Fixture for these tests: a host session, one plug-in instance taken from it, and helpers that
// hang images on the instance's clips. A test sets up the clips, calls render on the instance,
// then reads back the output image it still holds and the messages the host recorded. Its members
// are public because the case table below reaches them through a plain Render&, which a derived
// test class could not do with protected members.
class Render : public ::testing::Test {
 public:
  // The variable is set before the session exists and unset after it is gone, so it covers the
  // session's whole life. options_ is read here, so a derived fixture must change it before
  // calling this.
  void SetUp() override {
    setenv("QUORVELIN_DIALOG", "scripted", 1);
    session_ = std::make_unique<Session>(options_);
    instance_ = session_->instance();
  }
  // The instance came from the session, so it goes first.
  void TearDown() override {
    instance_.reset();
    session_.reset();
    unsetenv("QUORVELIN_DIALOG");
  }

  // Pixel 5,7 of channel 2 gives 2000 + 70 + 5 + 0.25 = 2075.25. The quarter is exact in a float,
  // so copies can be compared with ==, and it keeps values off the whole numbers: a source pixel
  // is never mistaken for black (0) or for the output's -7 fill.
  static float sourceValue(int x, int y, int c) { return float(1000 * c + 10 * y + x) + 0.25f; }

  // The fill goes by the image's own coordinates, not by offsets from its corner, so a copied
  // pixel must equal sourceValue at the same x and y whatever the bounds are.
  std::shared_ptr<HostImage> source(OfxRectI bounds, const char* components, int rowBytes = 0) {
    auto image = std::make_shared<HostImage>(bounds, components, kOfxBitDepthFloat, rowBytes);
    image->fill(sourceValue);
    instance_->clip("Source")->setImage(image);
    return image;
  }
  // The fill is a value no render here should produce, so a pixel still at -7 was not written. The
  // caller reads the result through the returned pointer.
  std::shared_ptr<HostImage> output(OfxRectI bounds, const char* components, int rowBytes = 0, float fill = -7.0f) {
    auto image = std::make_shared<HostImage>(bounds, components, kOfxBitDepthFloat, rowBytes);
    image->fill([fill](int, int, int) { return fill; });
    instance_->clip("Output")->setImage(image);
    return image;
  }
  // Returns copies in the order the host recorded them, leaving out messages of other kinds.
  std::vector<MessageRecord> persistentMessages() const {
    std::vector<MessageRecord> out;
    for (const MessageRecord& m : session_->host().messages())
      if (m.kind == MessageRecord::Persistent) out.push_back(m);
    return out;
  }

  HostOptions options_;
  std::unique_ptr<Session> session_;
  // Declared after session_, so that it is also destroyed before it if TearDown has not reset it.
  std::unique_ptr<Instance> instance_;
};

TEST_F(Render, CopiesFloatImagesOfBothLayouts) {
  for (const char* components : {kOfxImageComponentRGBA, kOfxImageComponentRGB}) {
    SCOPED_TRACE(components);
    const OfxRectI frame{0, 0, 37, 23};
    source(frame, components);
    auto out = output(frame, components);
    ASSERT_EQ(instance_->render(frame), kOfxStatOK);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        for (int c = 0; c < out->componentCount(); ++c) ASSERT_EQ(out->at(x, y, c), sourceValue(x, y, c));
  }
  EXPECT_TRUE(session_->host().messages().empty());
  // Checked once, after both renders: whatever images they took from the host have been given
  // back.
  EXPECT_EQ(session_->host().liveImages(), 0);
}

TEST_F(Render, NoSourceGivesBlackInsideTheRenderWindowOnly) {
  struct Case {
    const char* components;
    bool connected;  // connected but the host has no image for the frame
  };
  for (const Case c : {Case{kOfxImageComponentRGBA, false}, Case{kOfxImageComponentRGB, false},
                       Case{kOfxImageComponentRGBA, true}}) {
    SCOPED_TRACE(std::string(c.components) + (c.connected ? " connected" : " not connected"));
    instance_->clip("Source")->setImage(nullptr);
    instance_->clip("Source")->setConnected(c.connected);
    // Padded rows: the fill must step by the row bytes.
    auto out = output({-4, -2, 28, 30}, c.components, 32 * 16 + 24);
    // Smaller than the output on all four sides. The upper ends are exclusive: pixel 19,28 turns
    // black, while 20,28 keeps its -7.
    const OfxRectI window{0, 3, 20, 29};
    ASSERT_EQ(instance_->render(window), kOfxStatOK);
    for (int y = -2; y < 30; ++y)
      for (int x = -4; x < 28; ++x) {
        const bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
        for (int k = 0; k < out->componentCount(); ++k) ASSERT_EQ(out->at(x, y, k), inside ? 0.0f : -7.0f);
      }
  }
  // A missing source is not an error, unlike the missing output image in the next test.
  EXPECT_TRUE(session_->host().messages().empty());
}

// The cases run in order on one instance, so what a case leaves on a clip is still there for the
// next unless that case sets it again.
TEST_F(Render, ImageChecksSetPersistentMessagesAndStatuses) {
  struct Case {
    const char* name;
    std::function<void(Render&)> setUp;
    OfxStatus status;
    const char* message;
  };
  const Case cases[] = {
      {"RGB into RGBA",
       [](Render& t) {
         t.source({0, 0, 8, 8}, kOfxImageComponentRGB);
         t.output({0, 0, 8, 8}, kOfxImageComponentRGBA);
       },
       kOfxStatErrImageFormat,
       "Quorvelin : Natron gave Input and Output images with different channel counts or pixel depths"},
      {"different depths",
       [](Render& t) {
         // The channel counts agree here, so only the depth can cause the refusal; it shares its
         // status and message with the RGB into RGBA case.
         t.instance_->clip("Source")->setImage(
             std::make_shared<HostImage>(OfxRectI{0, 0, 8, 8}, kOfxImageComponentRGBA, kOfxBitDepthHalf));
         t.output({0, 0, 8, 8}, kOfxImageComponentRGBA);
       },
       kOfxStatErrImageFormat,
       "Quorvelin : Natron gave Input and Output images with different channel counts or pixel depths"},
      {"alpha images",
       [](Render& t) {
         // Both sides are alpha, so the images match each other and the refusal comes from the
         // component check.
         t.source({0, 0, 8, 8}, kOfxImageComponentAlpha);
         t.output({0, 0, 8, 8}, kOfxImageComponentAlpha);
       },
       kOfxStatErrUnsupported, "Quorvelin : Quorvelin only supports RGB and RGBA clips"},
      {"output clip not float",
       [](Render& t) {
         t.source({0, 0, 8, 8}, kOfxImageComponentRGBA);
         t.output({0, 0, 8, 8}, kOfxImageComponentRGBA);
         // Set after output(), so this value holds: the clip says half while its image is float.
         t.instance_->clip("Output")->props().setString(kOfxImageEffectPropPixelDepth, kOfxBitDepthHalf);
       },
       kOfxStatErrUnsupported, "Quorvelin : Quorvelin only supports floating point pixel depths"},
      {"half images under a float clip",
       [](Render& t) {
         // The reverse of the case before: the clips say float, and the images themselves are
         // half.
         for (const char* clip : {"Source", "Output"}) {
           t.instance_->clip(clip)->setImage(
               std::make_shared<HostImage>(OfxRectI{0, 0, 8, 8}, kOfxImageComponentRGBA, kOfxBitDepthHalf));
           t.instance_->clip(clip)->props().setString(kOfxImageEffectPropPixelDepth, kOfxBitDepthFloat);
         }
       },
       kOfxStatErrUnsupported, "Quorvelin : Quorvelin only supports floating point pixel depths"},
      {"no output image",
       [](Render& t) {
         t.source({0, 0, 8, 8}, kOfxImageComponentRGBA);
         t.instance_->clip("Output")->setImage(nullptr);
       },
       kOfxStatFailed, "Quorvelin : Natron gave Target clip with wrong render scale properties"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the count of one below would include the earlier cases' messages.
    session_->host().clearMessages();
    c.setUp(*this);
    EXPECT_EQ(instance_->render({0, 0, 8, 8}), c.status);
    const auto messages = persistentMessages();
    // Stops the test before messages[0] is read from an empty list.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, "OfxMessageError");
    EXPECT_EQ(messages[0].id, "");
    EXPECT_EQ(messages[0].text, c.message);
    EXPECT_EQ(messages[0].handle, static_cast<void*>(instance_->handle()));
    // A refused render must give its images back too.
    EXPECT_EQ(session_->host().liveImages(), 0);
  }
}

TEST_F(Render, AFailuresMessageStaysAfterALaterGoodRender) {
  source({0, 0, 4, 4}, kOfxImageComponentRGB);
  output({0, 0, 4, 4}, kOfxImageComponentRGBA);
  ASSERT_EQ(instance_->render({0, 0, 4, 4}), kOfxStatErrImageFormat);
  // Only the source is replaced; the RGBA output from the failed render is used again.
  source({0, 0, 4, 4}, kOfxImageComponentRGBA);
  ASSERT_EQ(instance_->render({0, 0, 4, 4}), kOfxStatOK);
  EXPECT_EQ(instance_->persistentMessage.text,
            "Quorvelin : Natron gave Input and Output images with different channel counts or pixel depths");
  for (const MessageRecord& m : session_->host().messages()) EXPECT_NE(m.kind, MessageRecord::ClearPersistent);
}

// The source's bounds lie partly outside the frame and cover only part of
// it; its rows are padded (or stored top down); the output's rows are
// padded too. Pixels of the frame the source does not cover are 0.
TEST_F(Render, SourceOfOtherBoundsAndRowBytesIsReadInsideItsMemoryOnly) {
  struct Case {
    const char* components;
    OfxRectI sourceBounds;
    int sourceRowPadding;  // bytes beyond the pixels; negative: rows top down
    int outputRowPadding;
  };
  // 48 by 31 pixels with a negative left edge, so coordinates cannot serve as offsets into a row.
  const OfxRectI frame{-3, 2, 45, 33};
  // In turn: a source inside the frame, one reaching past it on the left, top and bottom, one
  // sharing only a 5 by 3 corner, one wholly outside so that the frame is all 0, and one with the
  // frame's own bounds stored top down.
  const Case cases[] = {
      {kOfxImageComponentRGBA, {5, 7, 30, 25}, 40, 0},
      {kOfxImageComponentRGB, {5, 7, 30, 25}, 24, 8},
      {kOfxImageComponentRGBA, {-10, -5, 20, 40}, 8, 16},
      {kOfxImageComponentRGB, {40, 30, 70, 60}, -16, 0},
      {kOfxImageComponentRGBA, {100, 100, 120, 110}, 0, 0},
      {kOfxImageComponentRGBA, {-3, 2, 45, 33}, -8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.components) + " source " + std::to_string(c.sourceBounds.x1) + "," +
                 std::to_string(c.sourceBounds.y1));
    // Going through std::string compares the text of the names rather than their pointers.
    const int n = std::string(c.components) == kOfxImageComponentRGBA ? 4 : 3;
    const int sourceRow = (c.sourceBounds.x2 - c.sourceBounds.x1) * n * 4;
    // With padding 40, a 25 pixel RGBA row gives 400 + 40 = 440. With padding -16, a 30 pixel RGB
    // row gives -(360 + 16) = -376: still 16 bytes of padding, with the sign marking rows stored
    // top down.
    const int rowBytes = c.sourceRowPadding >= 0 ? sourceRow + c.sourceRowPadding
                                                 : -(sourceRow - c.sourceRowPadding);
    source(c.sourceBounds, c.components, c.sourceRowPadding == 0 ? 0 : rowBytes);
    auto out = output(frame, c.components,
                      c.outputRowPadding ? (frame.x2 - frame.x1) * n * 4 + c.outputRowPadding : 0);
    ASSERT_EQ(instance_->render(frame), kOfxStatOK);
    for (int y = frame.y1; y < frame.y2; ++y)
      for (int x = frame.x1; x < frame.x2; ++x) {
        const bool covered = x >= c.sourceBounds.x1 && x < c.sourceBounds.x2 && y >= c.sourceBounds.y1 &&
                             y < c.sourceBounds.y2;
        // Uncovered pixels must be 0 and not the -7 fill, so the render has to write the whole
        // frame, not just the overlap.
        for (int k = 0; k < n; ++k) ASSERT_EQ(out->at(x, y, k), covered ? sourceValue(x, y, k) : 0.0f);
      }
  }
  EXPECT_TRUE(session_->host().messages().empty());
}

class RenderWithoutPersistentMessages : public Render {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which builds the session from these options.
    options_.persistentMessages = false;
    Render::SetUp();
  }
};

// The same mismatch as in the image checks, on a host without persistent messages: the status is
// unchanged and no message of any kind is recorded.
TEST_F(RenderWithoutPersistentMessages, FailureStatusStillReachesTheHost) {
  source({0, 0, 4, 4}, kOfxImageComponentRGB);
  output({0, 0, 4, 4}, kOfxImageComponentRGBA);
  EXPECT_EQ(instance_->render({0, 0, 4, 4}), kOfxStatErrImageFormat);
  EXPECT_TRUE(session_->host().messages().empty());
}

}  // namespace
