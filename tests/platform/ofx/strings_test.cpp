// Every action, property and value string of the project's OFX headers is
// the macro's name without its leading k, except the ones the OFX standard
// spells otherwise (the table below); and every "Ofx..." text the project's
// sources write out is one of those strings (or a beginning of one).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "ofx/ofxImageEffect.h"
#include "ofx/ofxMessage.h"
#include "ofx/ofxMultiThread.h"
#include "ofx/ofxParam.h"

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kSpelledOtherwise = {
    {"kOfxImageEffectPropSupportsMultipleClipDepths", "OfxImageEffectPropMultipleClipDepths"},
    {"kOfxImageEffectPropProjectPixelAspectRatio", "OfxImageEffectPropPixelAspectRatio"},
    {"kOfxImagePreMultiplied", "OfxImageAlphaPremultiplied"},
    {"kOfxImageUnPreMultiplied", "OfxImageAlphaUnPremultiplied"},
    {"kOfxImageFieldNone", "OfxFieldNone"},
    {"kOfxImageFieldLower", "OfxFieldLower"},
    {"kOfxImageFieldUpper", "OfxFieldUpper"},
    {"kOfxImageFieldBoth", "OfxFieldBoth"},
    {"kOfxImageFieldSingle", "OfxFieldSingle"},
    {"kOfxImageFieldDoubled", "OfxFieldDoubled"},
    {"kOfxImageEffectPluginApi", "OfxImageEffectPluginAPI"},
    {"kOfxParamPropPersistant", "OfxParamPropPersistant"},
    {"kOfxHostNativeOriginBottomLeft", "kOfxImageEffectHostPropNativeOriginBottomLeft"},
    // The clip names of the simple contexts.
    {"kOfxImageEffectOutputClipName", "Output"},
    {"kOfxImageEffectSimpleSourceClipName", "Source"},
};

std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every string macro of the headers, by name.
std::map<std::string, std::string> headerStrings() {
  std::map<std::string, std::string> macros;
  const std::regex define(R"(#define\s+(kOfx\w+)\s+"([^"]*)\")");
  for (const auto& e : fs::directory_iterator(fs::path(QUORVELIN_SOURCE_DIR) / "platform/ofx/include/ofx")) {
    const std::string text = read(e.path());
    for (std::sregex_iterator it(text.begin(), text.end(), define), end; it != end; ++it)
      macros[(*it)[1]] = (*it)[2];
  }
  return macros;
}

TEST(OfxStrings, HeaderStringsFollowTheStandardsSpelling) {
  const auto macros = headerStrings();
  ASSERT_GT(macros.size(), 150u);
  for (const auto& [name, value] : macros) {
    auto other = kSpelledOtherwise.find(name);
    const std::string expected = other != kSpelledOtherwise.end() ? other->second : name.substr(1);
    EXPECT_EQ(value, expected) << name;
  }
  for (const auto& [name, value] : kSpelledOtherwise) EXPECT_TRUE(macros.count(name)) << name;
}

// The compiler sees what the header text says (no macro is redefined).
TEST(OfxStrings, CompiledValuesAgreeWithTheHeaders) {
  const auto macros = headerStrings();
  const std::pair<const char*, const char*> compiled[] = {
      {"kOfxActionLoad", kOfxActionLoad},
      {"kOfxActionDescribe", kOfxActionDescribe},
      {"kOfxImageEffectActionDescribeInContext", kOfxImageEffectActionDescribeInContext},
      {"kOfxActionCreateInstance", kOfxActionCreateInstance},
      {"kOfxImageEffectActionRender", kOfxImageEffectActionRender},
      {"kOfxImageEffectActionIsIdentity", kOfxImageEffectActionIsIdentity},
      {"kOfxActionInstanceChanged", kOfxActionInstanceChanged},
      {"kOfxImageEffectPropSupportsMultipleClipDepths", kOfxImageEffectPropSupportsMultipleClipDepths},
      {"kOfxImagePreMultiplied", kOfxImagePreMultiplied},
      {"kOfxImageFieldNone", kOfxImageFieldNone},
      {"kOfxImageEffectPluginApi", kOfxImageEffectPluginApi},
      {"kOfxMessageError", kOfxMessageError},
      {"kOfxMultiThreadSuite", kOfxMultiThreadSuite},
  };
  for (const auto& [name, value] : compiled) EXPECT_EQ(macros.at(name), value) << name;
  EXPECT_EQ(kOfxStatErrImageFormat, 1000);
  EXPECT_EQ(kOfxStatReplyDefault, 14);
  EXPECT_EQ(kOfxStatErrMissingHostFeature, 4);
}

TEST(OfxStrings, SourcesWriteOnlyKnownOfxStrings) {
  const auto macros = headerStrings();
  // The entry points are looked up by name.
  std::set<std::string> values = {"OfxGetNumberOfPlugins", "OfxGetPlugin", "OfxSetHost"};
  for (const auto& entry : macros) values.insert(entry.second);
  auto known = [&](const std::string& s) {
    if (values.count(s)) return true;
    for (const std::string& v : values)
      if (v.compare(0, s.size(), s) == 0) return true;  // a beginning, such as "OfxImageComponent"
    return false;
  };
  const std::regex literal(R"re("(Ofx[A-Za-z0-9_]*)")re");
  int files = 0;
  for (const char* folder : {"plugin", "platform/ofx", "platform/dialog", "tools", "tests", "pipelines"}) {
    const fs::path root = fs::path(QUORVELIN_SOURCE_DIR) / folder;
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".cu" && ext != ".def")) continue;
      ++files;
      const std::string text = read(e.path());
      for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
        EXPECT_TRUE(known((*it)[1])) << (*it)[1] << " in " << e.path();
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
