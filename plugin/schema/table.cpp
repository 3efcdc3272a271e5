#include "plugin/schema/table.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

namespace qv::schema {
namespace {

#define QV_OPTIONS(List) constexpr Option kItems##List[] = {
#define QV_OPTION(Label, Hint) {Label, Hint},
#define QV_OPTIONS_END(List) \
  }                          \
  ;                          \
  constexpr OptionList kOptions##List{kItems##List, sizeof(kItems##List) / sizeof(Option), false};
#define QV_GPU_OPTIONS(List) constexpr OptionList kOptions##List{nullptr, 0, true};
#include "plugin/schema/options.def"

bool isDegrees(double min, double max) { return min == 0.0 && max == 360.0; }

// Reads the table's entries in order, tracks the enclosing group and applies
// the conventions that the table leaves implicit.
class Builder {
 public:
  void group(const char* name, const char* label, Openness open, const char* hint) {
    Param& p = add(Kind::Group, name, label, hint, Visibility::Shown);
    p.open = open == Openness::Open;
    groups_.push_back(name);
  }

  void endGroup(const char* name) {
    if (groups_.empty() || std::string_view(groups_.back()) != name)
      fail("group end without its start", name);
    groups_.pop_back();
  }

  void doubleParam(const char* name, const char* label, double def, double min, double max,
                   Visibility visibility, const char* hint) {
    Param& p = add(Kind::Double, name, label, hint, visibility);
    p.defaultValue[0] = def;
    setRange(p, min, max);
    p.digits = visibility == Visibility::Secret ? 0 : 5;
    if (isDegrees(min, max))
      p.increment = 0.1;
    else if (visibility != Visibility::Secret)
      p.increment = 0.001;
  }

  void doubleLike(const char* name, const char* model, Visibility visibility) {
    const auto it = index_.find(model);
    if (it == index_.end() || params_[it->second].kind != Kind::Double)
      fail("model is not an earlier double", name);
    const Param m = params_[it->second];
    doubleParam(name, m.label, m.defaultValue[0], m.min, m.max, visibility, m.hint);
  }

  void intParam(const char* name, const char* label, int def, int min, int max,
                Visibility visibility, const char* hint) {
    Param& p = add(Kind::Int, name, label, hint, visibility);
    p.defaultValue[0] = def;
    setRange(p, min, max);
  }

  void choice(const char* name, const char* label, int def, const OptionList& options,
              Visibility visibility, const char* hint) {
    Param& p = add(Kind::Choice, name, label, hint, visibility);
    const std::size_t count = options.fromGpuList ? 4 : options.count;
    if (def < 0 || static_cast<std::size_t>(def) >= count) fail("default outside the options", name);
    p.defaultValue[0] = def;
    p.options = options;
    p.animation = Animation::On;
  }

  void rgb(const char* name, const char* label, double r, double g, double b, double displayMin,
           double displayMax, Visibility visibility, const char* hint) {
    Param& p = add(Kind::RGB, name, label, hint, visibility);
    p.defaultValue[0] = r;
    p.defaultValue[1] = g;
    p.defaultValue[2] = b;
    p.hasDisplayRange = true;
    p.displayMin = displayMin;
    p.displayMax = displayMax;
    p.animation = Animation::On;
  }

  void boolean(const char* name, const char* label, bool def, Visibility visibility,
               const char* hint) {
    Param& p = add(Kind::Boolean, name, label, hint, visibility);
    p.defaultValue[0] = def ? 1.0 : 0.0;
    p.animation = Animation::On;
  }

  void pushButton(const char* name, const char* label, const char* hint) {
    add(Kind::PushButton, name, label, hint, Visibility::Shown);
  }

  // A departure from the conventions stands right after the entry it concerns.
  Param& last(const char* name) {
    if (params_.empty() || std::string_view(params_.back().name) != name)
      fail("departure not right after its entry", name);
    return params_.back();
  }

  std::vector<Param> take() {
    if (!groups_.empty()) fail("group left open", groups_.back());
    return std::move(params_);
  }

 private:
  [[noreturn]] static void fail(const char* what, const char* name) {
    throw std::logic_error(std::string("parameter table: ") + what + ": " + name);
  }

  Param& add(Kind kind, const char* name, const char* label, const char* hint,
             Visibility visibility) {
    if (!index_.emplace(name, params_.size()).second) fail("name defined twice", name);
    Param p{};
    p.kind = kind;
    p.name = name;
    p.label = label;
    p.hint = hint;
    p.parent = groups_.empty() ? nullptr : groups_.back();
    p.animation = Animation::HostDefault;
    p.evaluateOnChange = true;
    p.visibility = visibility;
    p.internal = false;
    params_.push_back(p);
    return params_.back();
  }

  static void setRange(Param& p, double min, double max) {
    if (!(min < max)) fail("empty range", p.name);
    if (!(p.defaultValue[0] >= min && p.defaultValue[0] <= max)) fail("default outside the range", p.name);
    p.hasRange = p.hasDisplayRange = true;
    p.min = p.displayMin = min;
    p.max = p.displayMax = max;
  }

  std::vector<Param> params_;
  std::vector<const char*> groups_;
  std::unordered_map<std::string_view, std::size_t> index_;
};

std::vector<Param> build() {
  Builder b;
#define QV_GROUP(N, L, O, H) b.group(#N, L, Openness::O, H);
#define QV_GROUP_END(N) b.endGroup(#N);
#define QV_DOUBLE(N, L, D, Lo, Hi, V, H) b.doubleParam(#N, L, D, Lo, Hi, Visibility::V, H);
#define QV_DOUBLE_AS(N, M, V) b.doubleLike(#N, #M, Visibility::V);
#define QV_INT(N, L, D, Lo, Hi, V, H) b.intParam(#N, L, D, Lo, Hi, Visibility::V, H);
#define QV_CHOICE(N, L, D, Opt, V, H) b.choice(#N, L, D, kOptions##Opt, Visibility::V, H);
#define QV_RGB(N, L, R, G, B_, Lo, Hi, V, H) b.rgb(#N, L, R, G, B_, Lo, Hi, Visibility::V, H);
#define QV_BOOLEAN(N, L, D, V, H) b.boolean(#N, L, D, Visibility::V, H);
#define QV_PUSH(N, L, H) b.pushButton(#N, L, H);
#define QV_ANIMATION(N, A) b.last(#N).animation = Animation::A;
#define QV_NO_EVALUATE_ON_CHANGE(N) b.last(#N).evaluateOnChange = false;
#define QV_DIVIDER_AFTER(N) b.last(#N).dividerAfter = true;
#define QV_INTERNAL(N) b.last(#N).internal = true;
#include "plugin/schema/params.def"
  return b.take();
}

}  // namespace

const std::vector<Param>& params() {
  static const std::vector<Param> table = build();
  return table;
}

const Param* findParam(std::string_view name) {
  static const std::unordered_map<std::string_view, const Param*> index = [] {
    std::unordered_map<std::string_view, const Param*> m;
    for (const Param& p : params()) m.emplace(p.name, &p);
    return m;
  }();
  const auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

bool declaredBounds(const Param& p, double& lower, double& upper) {
  switch (p.kind) {
    case Kind::Double:
    case Kind::Int:
      if (!p.hasRange) return false;
      lower = p.min;
      upper = p.max;
      return true;
    case Kind::Choice:
      if (p.options.fromGpuList || p.options.count == 0) return false;
      lower = 0.0;
      upper = static_cast<double>(p.options.count - 1);
      return true;
    default:
      return false;
  }
}

}  // namespace qv::schema
