// Names as people type them: the one place where a name a user gave (on the
// command line, in a values file, a dataset, a script or at a prompt) becomes
// the item it means. A name matches in any case; a label matches in any of
// the description's languages, in any case, where it belongs to one item
// alone. A miss names the close names; an ambiguous label lists its items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/objects.hpp"
#include "refhost/session.hpp"

namespace refhost {

// An item a user may name: its name and its label (a multilingual text, empty for none).
struct NamedItem {
    std::string name;
    std::string label;
};

// The name of the one item `typed` stands for: the name itself, else a name
// that differs in case only, else the item whose label (in any language, any
// case) it is. BadInput otherwise: 'unknown WHAT: "typed"; did you mean a, b?'
// or 'WHAT "typed" is ambiguous: a (Label), b (Label)'.
std::string resolveName(const std::vector<NamedItem>& items, const std::string& typed, std::string_view what);

// The names near `typed`, nearest first: those whose name or label holds it,
// then those a few edits away. What a "did you mean" offers.
std::vector<std::string> closeNames(const std::vector<NamedItem>& items, const std::string& typed);

// "; did you mean a, b or c?" for the close names, "" when there are none.
std::string didYouMean(const std::vector<NamedItem>& items, const std::string& typed);

// The registered items of a kind (host::kindVariable, kindMethod, kindMenu)
// with their labels, in the order of registration.
std::vector<NamedItem> namedItems(Session& session, std::int32_t kind);

// resolveName over the session's variables, methods or menus; a name as
// registered costs no description.
std::string resolveVariable(const Session& session, const std::string& typed);
std::string resolveMethod(Session& session, const std::string& typed);
std::string resolveMenu(Session& session, const std::string& typed);

// The value of the entry of an enumerated type whose text `typed` is, in any
// language and case; nothing when no entry has that text. BadInput when
// entries of different values have it.
std::optional<std::int32_t> entryValue(const VariableType& type, const std::string& typed);

}  // namespace refhost
