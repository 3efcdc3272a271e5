/*
 * Builds a table of reactions from dispatch.def and runs the one whose name matches a user-edited
 * parameter. Lookup goes through a hash index that points into that table.
 */
#include "plugin/interaction/ChangeDispatch.h"

#include <unordered_map>

#include "plugin/interaction/Reactions.h"
#include "plugin/schema/names.h"

namespace qv::interaction {
namespace {

// The names come from the schema's constants, so that a name the schema
// does not hold does not compile.
constexpr ReactingParam kReacting[] = {
#define QV_REACTION(N, K, R) {schema::name::N, schema::Kind::K, &R},
#include "plugin/interaction/dispatch.def"
#undef QV_REACTION
};

}  // namespace

const ReactingParam* reactingParams() { return kReacting; }
std::size_t reactingParamCount() { return sizeof(kReacting) / sizeof(kReacting[0]); }

const ReactingParam* findReacting(std::string_view name) {
  // Built on the first lookup and kept. The keys view the table's own name strings, which live as
  // long as the program; of two rows with one name, emplace would keep the first.
  static const std::unordered_map<std::string_view, const ReactingParam*> index = [] {
    std::unordered_map<std::string_view, const ReactingParam*> m;
    for (const ReactingParam& row : kReacting) m.emplace(row.name, &row);
    return m;
  }();
  const auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

void dispatchChange(Reaction& r, OFX::InstanceChangeReason reason, std::string_view name) {
  // Values a reaction writes itself come back with another reason and stop here, so reactions do
  // not chain.
  if (reason != OFX::eChangeUserEdit) return;
  if (const ReactingParam* row = findReacting(name)) row->react(r, name);
}

}  // namespace qv::interaction
