// The rows of the input and display encodings against the option lists of
// the parameter schema: one row per option, in the options' order, under the
// option's own label.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpu/colour/encodings.h"
#include "plugin/schema/table.h"

namespace {

std::vector<std::string> optionLabels(const char* choice) {
  const qv::schema::Param* p = qv::schema::findParam(choice);
  std::vector<std::string> labels;
  if (!p) {
    ADD_FAILURE() << "no parameter " << choice;
    return labels;
  }
  for (std::size_t i = 0; i < p->options.count; ++i) labels.emplace_back(p->options.items[i].label);
  return labels;
}

template <typename Row, std::size_t N>
std::vector<std::string> rowLabels(const Row (&rows)[N]) {
  std::vector<std::string> labels;
  for (const Row& r : rows) labels.emplace_back(r.label);
  return labels;
}

// Same count and same order: every option has its row at its index and
// every row is an option.
TEST(Encodings, RowsAreTheOptionsOfTheirChoice) {
  EXPECT_EQ(rowLabels(qv::colour::kInputEncodings), optionLabels("InputGamut"));
  EXPECT_EQ(rowLabels(qv::colour::kDisplayEncodings), optionLabels("OutputDisplayGamut"));
}

// The option hints name the dynamic range of each display encoding.
TEST(Encodings, DisplayRangeIsTheOneItsHintNames) {
  const qv::schema::Param* p = qv::schema::findParam("OutputDisplayGamut");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->options.count, static_cast<std::size_t>(qv::colour::kDisplayGamutCount));
  for (int i = 0; i < qv::colour::kDisplayGamutCount; ++i) {
    const std::string hint = p->options.items[i].hint;
    const bool hdr = hint.find("HDR") != std::string::npos;
    ASSERT_NE(hdr, hint.find("SDR") != std::string::npos) << hint;
    EXPECT_EQ(qv::colour::kDisplayEncodings[i].range == qv::colour::DisplayRange::Hdr, hdr) << i << " " << hint;
  }
}

}  // namespace
