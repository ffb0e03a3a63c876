/*
 * Turns a name a user typed into a registered item name, and builds the messages for misses.
 * resolveName tries an exact name, then a case-insensitive name, then a label in any language.
 * closeNames ranks near misses by substring and edit distance for didYouMean. namedItems supplies
 * the candidates from the session's registered items, computing method and menu attributes to get
 * their labels. The resolve helpers skip that work when the typed text is already a registered
 * name. entryValue applies the same exact-then-any-case rule to enumeration texts.
 */
#include "refhost/names.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "refhost/bad_input.hpp"
#include "refhost/texts.hpp"

namespace refhost {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The label's sections in every language, lower-case, each once.
std::set<std::string> labelForms(const std::string& label) {
    // An empty label yields no forms. The set drops a text repeated across languages, so a label
    // that is the same in two languages counts as one form.
    std::set<std::string> forms;
    if (label.empty()) {
        return forms;
    }
    for (const auto language : languages) {
        if (auto section = lowerCase(languageSection(label, language)); !section.empty()) {
            forms.insert(std::move(section));
        }
    }
    return forms;
}

// How many typing slips turn one text into the other: a letter changed, added or left out, or two
// neighbours swapped (the restricted Damerau-Levenshtein distance).
std::size_t editDistance(const std::string& from, const std::string& to) {
    // Three rolling rows are used: last holds row i-1 and beforeLast holds row i-2, which the swap
    // test needs. After the two swaps, last is the finished row and the oldest row becomes scratch
    // for the next one. Example: "ab" to "ba" reaches i=2, j=2 with beforeLast[0] + 1 = 1, one
    // swap instead of two changes. An empty `from` returns to.size() from the first row.
    std::vector<std::size_t> beforeLast(to.size() + 1);
    std::vector<std::size_t> last(to.size() + 1);
    std::vector<std::size_t> row(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) {
        last[j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (from[i - 1] == to[j - 1] ? 0U : 1U)});
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                row[j] = std::min(row[j], beforeLast[j - 2] + 1);
            }
        }
        std::swap(beforeLast, last);
        std::swap(last, row);
    }
    return last[to.size()];
}

std::string listed(const std::vector<std::string>& names, const std::string& lastJoin) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Commas separate the names, and lastJoin goes before the final one: ["a","b","c"] with "
        // and " gives "a, b and c"; a single name gives just "a".
        text += (i == 0 ? "" : i + 1 == names.size() ? lastJoin : ", ") + names[i];
    }
    return text;
}

std::string resolveKind(Session& session, std::int32_t kind, const std::string& typed, std::string_view what) {
    // A name registered exactly as typed returns without building the candidate list, which for
    // methods and menus computes each one's attributes.
    if (session.model.items().find(typed, kind)) {
        return typed;
    }
    return resolveName(namedItems(session, kind), typed, what);
}

std::vector<NamedItem> variableItems(const Session& session) {
    std::vector<NamedItem> named;
    for (const auto& item : session.model.items().inOrder()) {
        if (const auto ref = item->ItemRef(); ref->Kind() == host::kindVariable) {
            named.push_back({ref->Name(), session.variable(ref->Name()).label.value_or("")});
        }
    }
    return named;
}

}  // namespace

std::string resolveName(const std::vector<NamedItem>& items, const std::string& typed, std::string_view what) {
    const auto lowered = lowerCase(typed);
    std::vector<const NamedItem*> byName;
    std::vector<const NamedItem*> byLabel;
    for (const auto& item : items) {
        // An exact name wins at once, even over earlier items that matched only in case or by
        // label.
        if (item.name == typed) {
            return item.name;
        }
        if (lowerCase(item.name) == lowered) {
            byName.push_back(&item);
        } else if (labelForms(item.label).contains(lowered)) {
            byLabel.push_back(&item);
        }
    }
    const auto& found = byName.empty() ? byLabel : byName;
    if (found.size() == 1) {
        return found.front()->name;
    }
    if (found.empty()) {
        throw BadInput("unknown " + std::string(what) + ": " + shownText(typed) + didYouMean(items, typed));
    }
    // Several matches of the winning kind throw. Each is listed by name, with its English label in
    // brackets where it has one.
    std::vector<std::string> candidates;
    candidates.reserve(found.size());
    for (const auto* item : found) {
        const auto label = englishSection(item->label);
        candidates.push_back(label.empty() ? item->name : item->name + " (" + label + ")");
    }
    throw BadInput(std::string(what) + " " + shownText(typed) + " is ambiguous: it names " +
                   listed(candidates, " and ") + "; give the name");
}

std::vector<std::string> closeNames(const std::vector<NamedItem>& items, const std::string& typed) {
    const auto lowered = lowerCase(typed);
    if (lowered.empty()) {
        return {};
    }
    // The allowed edits grow with the typed length: up to 11 characters allow 1 edit, and 12 to 17
    // allow 2.
    const auto tolerated = std::max<std::size_t>(1, typed.size() / 6);
    std::vector<std::pair<std::size_t, std::string>> candidates;
    for (const auto& item : items) {
        const auto name = lowerCase(item.name);
        const auto forms = labelForms(item.label);
        const bool holds = name.find(lowered) != std::string::npos ||
                           std::any_of(forms.begin(), forms.end(),
                                       [&](const auto& form) { return form.find(lowered) != std::string::npos; });
        auto distance = editDistance(lowered, name);
        for (const auto& form : forms) {
            distance = std::min(distance, editDistance(lowered, form));
        }
        // An item is kept when its name or a label holds the text, or when the nearest of its name
        // and label forms is within the tolerance.
        if (!holds && distance > tolerated) {
            continue;
        }
        // Held names rank by how much more they say; the others after them, by how far they are.
        const auto rank =
            holds ? (name.size() > lowered.size() ? name.size() - lowered.size() : 0) : typed.size() + distance;
        // Only the first occurrence of a name is kept, with its rank.
        if (std::none_of(candidates.begin(), candidates.end(),
                         [&](const auto& candidate) { return candidate.second == item.name; })) {
            candidates.emplace_back(rank, item.name);
        }
    }
    // The sort is stable, so equal ranks keep registration order. Example: typed "temp" gives
    // "temp1", which holds it, rank 1, and "tamp", one edit away, rank 4 + 1 = 5.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    names.reserve(candidates.size());
    for (auto& candidate : candidates) {
        names.push_back(std::move(candidate.second));
    }
    return names;
}

std::string didYouMean(const std::vector<NamedItem>& items, const std::string& typed) {
    constexpr std::size_t offered = 5;
    auto names = closeNames(items, typed);
    if (names.empty()) {
        return {};
    }
    // At most five names are offered, plus a count of the rest: eight close names give "a, b, c,
    // d, e or 3 more".
    const auto more = names.size() > offered ? names.size() - offered : 0;
    names.resize(std::min(names.size(), offered));
    if (more > 0) {
        names.push_back(std::to_string(more) + " more");
    }
    return "; did you mean " + listed(names, " or ") + "?";
}

std::vector<NamedItem> namedItems(Session& session, std::int32_t kind) {
    if (kind == host::kindVariable) {
        return variableItems(session);
    }
    std::vector<NamedItem> named;
    auto& objects = session.model.objects();
    for (const auto& item : session.model.items().inOrder()) {
        const auto ref = item->ItemRef();
        if (ref->Kind() != kind) {
            continue;
        }
        const auto name = ref->Name();
        std::optional<std::string> label;
        if (kind == host::kindMethod) {
            // A method's label comes from filling a fresh object through the data model's
            // attribute computation. The reference dynamic_cast throws std::bad_cast if the object
            // is not the host's own Method, and menus below work the same way.
            host::Ref<host::IDDMethod> method = objects.newMethod();
            session.dataModel().ComputeMethodAttrs(session.kernel, session.model, name, method);
            label = dynamic_cast<const Method&>(*method).label;
        } else if (kind == host::kindMenu) {
            host::Ref<host::IDDMenu> menu = objects.newMenu();
            session.dataModel().ComputeMenuAttrs(session.kernel, session.model, name, menu);
            label = dynamic_cast<const Menu&>(*menu).label;
        }
        named.push_back({name, label.value_or("")});
    }
    return named;
}

std::string resolveVariable(const Session& session, const std::string& typed) {
    if (session.model.items().find(typed, host::kindVariable)) {
        return typed;
    }
    // Variable labels come from the session, so even this fallback computes no attributes.
    return resolveName(variableItems(session), typed, "variable");
}

std::string resolveMethod(Session& session, const std::string& typed) {
    return resolveKind(session, host::kindMethod, typed, "method");
}

std::string resolveMenu(Session& session, const std::string& typed) {
    return resolveKind(session, host::kindMenu, typed, "menu");
}

std::optional<std::int32_t> entryValue(const VariableType& type, const std::string& typed) {
    const auto lowered = lowerCase(typed);
    // Exact texts beat any-case texts. The sets merge a value that matches in several languages,
    // so only distinct values make the text ambiguous.
    std::set<std::int32_t> exact;
    std::set<std::int32_t> anyCase;
    for (const auto& [value, entry] : type.enums) {
        // Null entries are skipped.
        if (!entry) {
            continue;
        }
        const auto& description = entry->get_Description();
        for (const auto language : languages) {
            const auto section = languageSection(description, language);
            if (section == typed) {
                exact.insert(value);
            } else if (lowerCase(section) == lowered) {
                anyCase.insert(value);
            }
        }
    }
    const auto& found = exact.empty() ? anyCase : exact;
    if (found.size() > 1) {
        std::vector<std::string> values;
        values.reserve(found.size());
        for (const auto value : found) {
            values.push_back(std::to_string(value));
        }
        throw BadInput(shownText(typed) + " is the text of the entries " + listed(values, " and ") +
                       ": give the number");
    }
    return found.empty() ? std::nullopt : std::optional(*found.begin());
}

}  // namespace refhost
