// quorvelin-render: renders one frame through the Quorvelin plug-in.
//
//   quorvelin-render [options] [INPUT] [Name=value ...]
//
// Without INPUT a test chart is rendered. Parameters are set as a user
// would set them, in the order given, after the Look that --look loads as
// the Load Look button does. With --properties nothing is rendered: every
// value the Look's load, the edits and the plug-in's reactions to them set
// is printed as the filter properties of a host that sends no change
// actions (MLT), where the reactions never run.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chart.h"
#include "frame_io.h"
#include "look.h"
#include "platform/ofx/host/host.h"
#include "platform/ofx/host/mlt.h"

namespace {

namespace fs = std::filesystem;
using qv::render::Frame;

constexpr const char* kPluginIdentifier = "com.quorvelin.Quorvelin";

struct Options {
  std::string input;
  std::string output;
  std::string plugin;
  std::string look;
  double time = 0.0;
  int chartWidth = 1280;
  int chartHeight = 720;
  bool properties = false;
  std::vector<std::pair<std::string, std::string>> params;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void usage(std::ostream& out) {
  out << "usage: quorvelin-render [options] [INPUT] [Name=value ...]\n"
         "Renders one frame of INPUT (EXR, TIFF, PNG, DPX, ...) through the Quorvelin OFX plug-in;\n"
         "without INPUT it renders a generated test chart (grey ramps and colour patches).\n"
         "  -o, --output FILE   image to write (default: quorvelin-chart.png, or INPUT-quorvelin.EXT)\n"
         "  --plugin PATH       the plug-in binary (.ofx) or its .ofx.bundle folder (default: found in\n"
         "                      OFX_PLUGIN_PATH, else in ../OFX/Plugins beside this program's folder,\n"
         "                      else the build's own, else /usr/OFX/Plugins and /usr/local/OFX/Plugins)\n"
         "  --time T            frame time (default 0)\n"
         "  --size WxH          size of the generated chart (default 1280x720)\n"
         "  --look FILE         load the Look file FILE before the edits, as the Load Look button does\n"
         "                      (a file the loader rejects stops the command with its message)\n"
         "  --properties        render nothing: print every parameter value that the Look's load, the\n"
         "                      edits and the plug-in's reactions to them set, equal to the default or\n"
         "                      not, one Name=value a line (a choice by its option; the colour swatches,\n"
         "                      which no render reads, left out), to set as MLT filter properties\n"
         "  Name=value          a parameter: a number, true/false, a choice's index or option, r,g,b\n";
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      usage(std::cout);
      std::exit(0);
    } else if (a == "-o" || a == "--output") {
      o.output = value();
    } else if (a == "--plugin") {
      o.plugin = value();
    } else if (a == "--time") {
      o.time = std::stod(value());
    } else if (a == "--size") {
      const std::string s = value();
      if (std::sscanf(s.c_str(), "%dx%d", &o.chartWidth, &o.chartHeight) != 2 || o.chartWidth <= 0 ||
          o.chartHeight <= 0)
        throw UsageError("--size takes WIDTHxHEIGHT");
    } else if (a == "--look") {
      o.look = value();
      if (o.look.empty()) throw UsageError("--look needs a file");
    } else if (a == "--properties") {
      o.properties = true;
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else if (a.find('=') != std::string::npos) {
      const std::size_t eq = a.find('=');
      o.params.emplace_back(a.substr(0, eq), a.substr(eq + 1));
    } else if (o.input.empty()) {
      o.input = a;
    } else {
      throw UsageError("more than one input: " + a);
    }
  }
  if (o.output.empty()) {
    if (o.input.empty()) {
      o.output = "quorvelin-chart.png";
    } else {
      const fs::path in(o.input);
      o.output = (in.parent_path() / (in.stem().string() + "-quorvelin" + in.extension().string())).string();
    }
  }
  return o;
}

std::string findBinary(const std::string& requested) {
  if (!requested.empty()) {
    const fs::path p(requested);
    return fs::is_directory(p) ? qv::host::binaryOfBundle(p.string()) : p.string();
  }
  auto quorvelin = [](const std::vector<std::string>& found) {
    for (const std::string& b : found)
      if (fs::path(b).filename() == "Quorvelin.ofx") return b;
    return std::string();
  };
  if (const char* env = std::getenv("OFX_PLUGIN_PATH"))
    if (std::string b = quorvelin(qv::host::findBinaries(env)); !b.empty()) return b;
  // Installed: PREFIX/bin/quorvelin-render beside PREFIX/OFX/Plugins.
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path installed = self.parent_path().parent_path() / "OFX" / "Plugins";
    if (fs::is_directory(installed, error))
      if (std::string b = quorvelin(qv::host::findBinaries(installed.string())); !b.empty()) return b;
  }
#ifdef QUORVELIN_BUILT_BINARY
  if (fs::exists(QUORVELIN_BUILT_BINARY)) return QUORVELIN_BUILT_BINARY;
#endif
  if (std::string b = quorvelin(qv::host::findBinaries("/usr/OFX/Plugins:/usr/local/OFX/Plugins")); !b.empty())
    return b;
  throw std::runtime_error("the Quorvelin plug-in was not found (give --plugin or set OFX_PLUGIN_PATH)");
}

// How far `text` is from the nearest part of `option`, in edits of one
// character (case aside): 0 when the option holds the text.
std::size_t distanceWithin(const std::string& text, const std::string& option) {
  auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
  std::vector<std::size_t> row(option.size() + 1, 0);  // the option's part may start anywhere
  for (std::size_t i = 1; i <= text.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= option.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (lower(text[i - 1]) != lower(option[j - 1]))});
      diagonal = above;
    }
  }
  return *std::min_element(row.begin(), row.end());  // and end anywhere
}

std::string quotedList(const std::vector<std::string>& labels) {
  std::string list;
  for (const std::string& l : labels) list += (list.empty() ? "\"" : ", \"") + l + "\"";
  return list;
}

// Why a choice refuses `text`, which is no option's label or index: every
// option when they are few, else the range of indices for a number and
// the nearest labels for a label.
std::string noOption(const std::string& name, const std::vector<std::string>& options, const std::string& text,
                     bool number) {
  constexpr std::size_t kFew = 6, kNearest = 3;
  const std::string range = "options 0 to " + std::to_string(options.size() - 1);
  std::string what = name + ": no option " + (number ? text : "\"" + text + "\"");
  if (options.size() <= kFew) return what + " (" + (number ? range + ": " : "options: ") + quotedList(options) + ")";
  if (number) return what + " (" + range + ")";
  std::vector<std::size_t> order(options.size());
  std::vector<std::size_t> within(options.size());
  for (std::size_t i = 0; i < options.size(); ++i) order[i] = i, within[i] = distanceWithin(text, options[i]);
  // The nearest part first; among equals the option nearest in length.
  auto length = [&](std::size_t i) { return options[i].size() > text.size() ? options[i].size() - text.size()
                                                                              : text.size() - options[i].size(); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return within[a] != within[b] ? within[a] < within[b] : length(a) < length(b);
  });
  std::vector<std::string> nearest;
  for (std::size_t k = 0; k < kNearest; ++k) nearest.push_back(options[order[k]]);
  return what + " (nearest: " + quotedList(nearest) + ")";
}

// A parameter value from its text, after the parameter's kind.
std::vector<double> parseValue(qv::host::Param& p, const std::string& text) {
  const std::string& type = p.type();
  auto number = [&](const std::string& s) {
    std::size_t used = 0;
    double v = 0.0;
    try {
      v = std::stod(s, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != s.size() || s.empty()) throw UsageError(p.name() + ": not a number: " + s);
    return v;
  };
  if (type == kOfxParamTypeBoolean) {
    if (text == "true" || text == "on" || text == "1") return {1.0};
    if (text == "false" || text == "off" || text == "0") return {0.0};
    throw UsageError(p.name() + ": not a boolean: " + text);
  }
  if (type == kOfxParamTypeChoice) {
    const std::vector<std::string> options = p.props().strings(kOfxParamPropChoiceOption);
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i] == text) return {double(i)};
    double v = 0.0;
    try {
      v = number(text);
    } catch (const UsageError&) {
      throw UsageError(noOption(p.name(), options, text, false));
    }
    if (!(v >= 0 && v < double(options.size())) || v != std::floor(v))
      throw UsageError(noOption(p.name(), options, text, true));
    return {v};
  }
  const int n = p.valueCount();
  if (n == 0) throw UsageError(p.name() + " holds no value");
  std::vector<double> values;
  std::stringstream parts(text);
  for (std::string part; std::getline(parts, part, ',');) values.push_back(number(part));
  if (int(values.size()) != n) throw UsageError(p.name() + " takes " + std::to_string(n) + " value(s)");
  if (p.isIntegral())
    for (double v : values)
      if (v != double(long(v))) throw UsageError(p.name() + ": not an integer: " + text);
  return values;
}

void printMessages(qv::host::Host& host) {
  for (const qv::host::MessageRecord& m : host.messages()) {
    if (m.kind == qv::host::MessageRecord::ClearPersistent) continue;
    std::cerr << (m.kind == qv::host::MessageRecord::Persistent ? "persistent " : "") << m.type << ": " << m.text
              << "\n";
  }
  host.clearMessages();
}

void check(OfxStatus status, const std::string& step) {
  if (status != kOfxStatOK) throw std::runtime_error(step + " failed: " + qv::host::statusName(status));
}

int run(const Options& o) {
  std::vector<std::string> channelNames;
  const Frame in = o.properties     ? Frame{}
                   : o.input.empty() ? qv::render::makeChart(o.chartWidth, o.chartHeight)
                                     : qv::render::readFrame(o.input, &channelNames);

  // A command-line host shows no dialogs.
  setenv("QUORVELIN_DIALOG", "none", 0);

  qv::host::Host host;
  qv::host::Binary binary(findBinary(o.plugin));
  binary.keepLoaded();  // the plug-in's statics go with the process
  qv::host::Plugin* plugin = nullptr;
  for (int i = 0; i < binary.count(); ++i)
    if (OfxPlugin* record = binary.plugin(i); record && std::string(record->pluginIdentifier) == kPluginIdentifier)
      plugin = &host.attach(record);
  if (!plugin) throw std::runtime_error(binary.path() + " holds no Quorvelin plug-in");

  check(plugin->load(), "load");
  check(plugin->describe(), "describe");
  OfxStatus status = kOfxStatOK;
  auto instance = plugin->createInstance(kOfxImageEffectContextFilter, &status);
  printMessages(host);
  check(status, "create instance");

  host.currentTime = o.time;
  std::vector<std::pair<std::string, std::vector<double>>> edits;
  for (const auto& [name, text] : o.params) {
    qv::host::Param* p = instance->params().find(name);
    if (!p) throw UsageError("the plug-in has no parameter " + name);
    edits.emplace_back(name, parseValue(*p, text));
  }
  // The Look's load and the edits go to the plug-in as a user's; what they
  // set is what MLT needs.
  std::function<void(qv::host::Instance&)> first;
  if (!o.look.empty()) first = [&](qv::host::Instance& i) { qv::render::loadLook(i, o.look); };
  const qv::host::MltProperties properties = qv::host::editForMlt(*instance, first, edits);
  printMessages(host);
  if (o.properties) {
    for (const auto& [name, text] : properties) std::cout << name << "=" << text << "\n";
    instance.reset();
    plugin->unload();
    return 0;
  }

  // OFX rows go bottom up; files top down.
  const char* components = in.channels == 4 ? kOfxImageComponentRGBA : kOfxImageComponentRGB;
  const OfxRectI bounds{0, 0, in.width, in.height};
  auto source = std::make_shared<qv::host::HostImage>(bounds, components);
  auto output = std::make_shared<qv::host::HostImage>(bounds, components);
  source->fill([&](int x, int y, int c) { return in.at(x, in.height - 1 - y, c); });
  instance->clip(kOfxImageEffectSimpleSourceClipName)->setImage(source);
  instance->clip(kOfxImageEffectOutputClipName)->setImage(output);
  status = instance->render(bounds, o.time);
  printMessages(host);
  check(status, "render");

  Frame out = in;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < out.channels; ++c) out.at(x, out.height - 1 - y, c) = output->at(x, y, c);
  instance.reset();
  plugin->unload();

  const fs::path parent = fs::path(o.output).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  qv::render::writeFrame(o.output, out, channelNames);
  std::cout << "wrote " << o.output << " (" << out.width << "x" << out.height << ", "
            << (o.input.empty() ? std::string("test chart") : o.input) << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const UsageError& e) {
    std::cerr << "quorvelin-render: " << e.what() << "\n";
    usage(std::cerr);
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "quorvelin-render: " << e.what() << "\n";
    return 1;
  }
}
