#pragma once
// The effect's parameter schema read from its one description (params.def and
// options.def): every group and parameter of the page, in definition order,
// with the conventions applied, ready for the descriptors, the handle fetches,
// the reactions and the tests.
#include <cstddef>
#include <string_view>
#include <vector>

namespace qv::schema {

inline constexpr const char* kSourceClip = "Source";
inline constexpr const char* kOutputClip = "Output";
inline constexpr const char* kPage = "Controls";

enum class Kind { Group, Double, Int, Choice, RGB, Boolean, PushButton };

// Shown: enabled, not secret. Hidden: secret and disabled, shown later by the
// instance. Secret: secret only, enabled, never shown.
enum class Visibility { Shown, Hidden, Secret };

// HostDefault: the definition declares no animation flag.
enum class Animation { HostDefault, On, Off };

enum class Openness { Open, Closed };

struct Option {
  const char* label;
  const char* hint;
};

// The options of a choice: a fixed list, or the GPU list read at describe time.
struct OptionList {
  const Option* items;
  std::size_t count;
  bool fromGpuList;
};

struct Param {
  Kind kind;
  const char* name;
  const char* label;   // nullptr: the definition sets none
  const char* hint;    // nullptr: the definition sets none
  const char* parent;  // enclosing group; nullptr at top level
  bool open;           // groups: open when defined
  // Double and int: the value; boolean: 0 or 1; choice: the option index;
  // RGB: red, green, blue.
  double defaultValue[3];
  bool hasRange;  // double, int
  double min, max;
  bool hasDisplayRange;  // double, int, RGB (the same bounds for each channel)
  double displayMin, displayMax;
  int digits;        // 0: not set
  double increment;  // 0: not set
  OptionList options;
  Animation animation;
  bool evaluateOnChange;  // false only where the definition turns it off
  bool dividerAfter;      // layout hint
  Visibility visibility;
  bool internal;  // state the plug-in keeps for itself, never a control for the user

  bool holdsValue() const { return kind != Kind::Group && kind != Kind::PushButton; }
};

// Every group and parameter, in definition order: the page's children.
const std::vector<Param>& params();

// The entry named `name`, or nullptr.
const Param* findParam(std::string_view name);

// The bounds `p` declares: its minimum and maximum for a double or an
// integer, its option indices for a choice of a fixed list. False for a
// parameter without a range (and for the GPU choice, whose options are
// the machine's).
bool declaredBounds(const Param& p, double& lower, double& upper);

}  // namespace qv::schema
