#include "dump.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace qv::schema::test {

std::string quoted(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    switch (*c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(*c) < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(*c));
          out += esc;
        } else {
          out += *c;
        }
    }
  }
  return out + "\"";
}

std::string number(double value) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, value);
  return std::string(text, r.ptr);
}

namespace {

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Group: return "group";
    case Kind::Double: return "double";
    case Kind::Int: return "int";
    case Kind::Choice: return "choice";
    case Kind::RGB: return "rgb";
    case Kind::Boolean: return "boolean";
    case Kind::PushButton: return "pushbutton";
  }
  return "?";
}

const char* visibilityName(Visibility v) {
  switch (v) {
    case Visibility::Shown: return "shown";
    case Visibility::Hidden: return "hidden";
    case Visibility::Secret: return "secret";
  }
  return "?";
}

}  // namespace

std::string dumpSchema(const std::vector<Param>& params, const std::vector<GpuOption>& gpuOptions) {
  std::ostringstream out;
  for (const Param& p : params) {
    const auto line = [&](const char* property, const std::string& value) {
      out << p.name << '\t' << property << '\t' << value << '\n';
    };
    line("kind", kindName(p.kind));
    line("parent", p.parent ? p.parent : "-");
    if (p.label) line("label", quoted(p.label));
    if (p.hint) line("hint", quoted(p.hint));
    if (p.kind == Kind::Group) {
      line("open", p.open ? "yes" : "no");
      continue;
    }
    if (p.kind == Kind::RGB) {
      line("default", number(p.defaultValue[0]) + " " + number(p.defaultValue[1]) + " " +
                          number(p.defaultValue[2]));
    } else if (p.holdsValue()) {
      line("default", number(p.defaultValue[0]));
    }
    if (p.hasRange) line("range", number(p.min) + " " + number(p.max));
    if (p.hasDisplayRange) line("displayRange", number(p.displayMin) + " " + number(p.displayMax));
    if (p.digits) line("digits", std::to_string(p.digits));
    if (p.increment != 0.0) line("increment", number(p.increment));
    if (p.kind == Kind::Choice) {
      if (p.options.fromGpuList) {
        for (std::size_t k = 0; k < gpuOptions.size(); ++k)
          line("option", std::to_string(k) + " " + quoted(gpuOptions[k].label.c_str()) + " " +
                             quoted(gpuOptions[k].hint.c_str()));
      } else {
        for (std::size_t k = 0; k < p.options.count; ++k)
          line("option", std::to_string(k) + " " + quoted(p.options.items[k].label) + " " +
                             quoted(p.options.items[k].hint));
      }
    }
    if (p.animation != Animation::HostDefault)
      line("animates", p.animation == Animation::On ? "yes" : "no");
    if (!p.evaluateOnChange) line("evaluateOnChange", "no");
    if (p.dividerAfter) line("layout", "divider");
    line("visibility", visibilityName(p.visibility));
    if (p.internal) line("internal", "yes");
  }
  return out.str();
}

}  // namespace qv::schema::test
