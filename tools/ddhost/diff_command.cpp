#include "tools/ddhost/diff_command.hpp"

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

#include "config/dataset.hpp"
#include "hart/bytes.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/describe.hpp"
#include "refhost/display.hpp"
#include "refhost/relations.hpp"
#include "refhost/session.hpp"
#include "refhost/texts.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

// One dataset, with a session that holds its values, so that its variables are
// described (entries, units) under that dataset's own values.
class Side {
public:
    Side(const refhost::Component& component, std::string file) : path(std::move(file)), session_(component) {
        prepare(session_);
        dataset = refhost::readDataset(path, session_);
        for (const auto& [name, value] : dataset.values) {
            session_.setValue(name, value);
            values.emplace(name, value);
        }
        notRead.insert(dataset.notRead.begin(), dataset.notRead.end());
        units_ = refhost::unitVariables(session_);
    }

    // "Rel.func. (manu_relay_function)", or the name alone for a variable without a label.
    [[nodiscard]] std::string labelled(const std::string& name, const std::string& language) {
        const auto label = labelOf(name, language);
        return label.empty() ? name : label + " (" + name + ")";
    }

    [[nodiscard]] std::string labelOf(const std::string& name, const std::string& language) {
        const auto described = session_.describeVariable(name);
        return described->label ? refhost::languageSection(*described->label, language) : "";
    }

    // The value in words: its entry texts for an enumeration, the number with its unit, a text quoted.
    [[nodiscard]] std::string words(const std::string& name, const std::string& language) {
        if (refhost::isSecret(name)) {
            return std::string(refhost::maskedValue);
        }
        const auto& value = values.at(name);
        const auto described = session_.describeVariable(name);
        if (auto entry = refhost::entryText(*described, value, language); !entry.empty()) {
            return entry;
        }
        if (auto bits = bitTexts(*described, value, language); !bits.empty()) {
            return bits;
        }
        auto text = refhost::valueText(value);
        if (const auto unit = unitOf(*described, name, language); !unit.empty()) {
            text += " " + unit;
        }
        return text;
    }

    std::string path;
    refhost::Dataset dataset;
    std::map<std::string, host::Variant> values;
    std::set<std::string> notRead;

private:
    [[nodiscard]] std::string unitOf(const refhost::Variable& described, const std::string& name,
                                     const std::string& language) {
        if (const auto unit = units_.find(name); unit != units_.end()) {
            const auto held = values.find(unit->second);
            return held == values.end()
                       ? ""
                       : refhost::entryText(*session_.describeVariable(unit->second), held->second, language);
        }
        return described.constantUnit ? refhost::languageSection(*described.constantUnit, language) : "";
    }

    // The texts of the set bits of a bit-enumerated value, "" for another type.
    static std::string bitTexts(const refhost::Variable& described, const host::Variant& value,
                                const std::string& language) {
        const auto* type = dynamic_cast<const refhost::VariableType*>(described.type.get());
        const auto number = value.number();
        if (type == nullptr || type->bitEnums.empty() || !number || !value.isInteger()) {
            return {};
        }
        std::string texts;
        for (const auto& [mask, entry] : type->bitEnums) {
            if ((static_cast<std::int64_t>(*number) & mask) != 0 && entry) {
                const auto& bit = dynamic_cast<const refhost::BitEnumValue&>(*entry);
                texts += (texts.empty() ? "" : "; ") + refhost::languageSection(bit.description.value_or(""), language);
            }
        }
        return texts.empty() ? "none" : texts;
    }

    refhost::Session session_;
    std::map<std::string, std::string> units_;
};

std::string hex(std::int32_t value) { return hart::hexNumber(static_cast<std::uint32_t>(value), 6); }

struct IdentityField {
    const char* key;    // as the dataset names it
    const char* words;  // as the user reads it
    json (*of)(const refhost::Dataset&);
    std::string (*shown)(const json&);
};

std::string plain(const json& value) { return value.dump(); }
std::string deviceId(const json& value) { return hex(value.get<std::int32_t>()); }

// What tells two backups apart besides their values. Manufacturer and device
// type cannot differ: a dataset of another device is refused on reading.
const std::array<IdentityField, 7> identityFields{{
    {"server_name", "description", [](const refhost::Dataset& d) { return json(d.serverName); }, plain},
    {"version", "description version", [](const refhost::Dataset& d) { return json(d.version); }, plain},
    {"device_id", "device id", [](const refhost::Dataset& d) { return json(d.device.deviceId); }, deviceId},
    {"universal_revision", "universal revision",
     [](const refhost::Dataset& d) { return json(d.device.universalRevision); }, plain},
    {"transmitter_revision", "transmitter revision",
     [](const refhost::Dataset& d) { return json(d.device.transmitterRevision); }, plain},
    {"software_revision", "software revision",
     [](const refhost::Dataset& d) { return json(d.device.softwareRevision); }, plain},
    {"tag", "tag", [](const refhost::Dataset& d) { return json(d.device.tag); }, plain},
}};

}  // namespace

CLI::App* addDiffCommand(CLI::App& app, DiffOptions& options) {
    auto* diff = app.add_subcommand(
        "diff", "compare two datasets (backups) by variable: exit status 0 when equal, 1 when they differ");
    diff->footer("Example: ddhost diff backup-november.json backup-today.json --lang de");
    diff->add_option("A", options.a, "the first dataset, say the older backup")->required();
    diff->add_option("B", options.b, "the second dataset, compared with the first")->required();
    addLanguageOption(*diff, options.language);
    diff->add_flag("--json", options.json, "print the differences as JSON (format 1)");
    return diff;
}

bool diffCommand(const refhost::Component& component, const DiffOptions& options, std::ostream& out) {
    Side a(component, options.a);
    Side b(component, options.b);
    const auto& language = options.language;

    json identity = json::object();
    std::vector<std::string> identityLines;
    for (const auto& field : identityFields) {
        const auto before = field.of(a.dataset);
        const auto after = field.of(b.dataset);
        if (before != after) {
            identity[field.key] = {{"a", before}, {"b", after}};
            identityLines.push_back(std::string(field.words) + ": " + field.shown(before) + " → " + field.shown(after));
        }
    }

    json changed = json::object();
    std::vector<std::string> changedLines;
    for (const auto& [name, value] : a.values) {
        const auto other = b.values.find(name);
        // Compared as the files hold them, so that a value that is no number ("NaN") equals itself.
        if (other == b.values.end() || refhost::toJson(other->second) == refhost::toJson(value)) {
            continue;
        }
        const auto before = a.words(name, language);
        const auto after = b.words(name, language);
        changed[name] = {{"label", b.labelOf(name, language)},
                         {"a", shownJson(name, value)},
                         {"b", shownJson(name, other->second)},
                         {"a_text", before},
                         {"b_text", after}};
        changedLines.push_back(b.labelled(name, language) + ": " +
                               (refhost::isSecret(name) ? "changed (the code is not shown)" : before + " → " + after));
    }

    // The variables one dataset holds and the other does not, with a note when the other's upload could not read it.
    const auto onlyIn = [&](Side& holder, const Side& other, json& found, std::vector<std::string>& lines) {
        for (const auto& [name, value] : holder.values) {
            if (other.values.contains(name)) {
                continue;
            }
            const bool notReadThere = other.notRead.contains(name);
            const auto text = holder.words(name, language);
            found[name] = {{"label", holder.labelOf(name, language)},
                           {"value", shownJson(name, value)},
                           {"text", text},
                           {"not_read_in_other", notReadThere}};
            lines.push_back(holder.labelled(name, language) + ": " + text +
                            (notReadThere ? " (not read in " + other.path + ")" : ""));
        }
    };
    json onlyInA = json::object();
    json onlyInB = json::object();
    std::vector<std::string> onlyInALines;
    std::vector<std::string> onlyInBLines;
    onlyIn(a, b, onlyInA, onlyInALines);
    onlyIn(b, a, onlyInB, onlyInBLines);

    const bool equal = identity.empty() && changed.empty() && onlyInA.empty() && onlyInB.empty();
    if (options.json) {
        out << json{{"format", 1},          {"a", options.a},     {"b", options.b},       {"equal", equal},
                    {"identity", identity}, {"changed", changed}, {"only_in_a", onlyInA}, {"only_in_b", onlyInB}}
                   .dump(2)
            << "\n";
        return equal;
    }
    const auto uploaded = [](const Side& side) {
        return side.path + (side.dataset.uploadedAt.empty()
                                ? ""
                                : " (uploaded " + refhost::printableText(side.dataset.uploadedAt) + ")");
    };
    if (equal) {
        out << "no differences between " << uploaded(a) << " and " << uploaded(b) << "\n";
        return true;
    }
    out << uploaded(a) << " → " << uploaded(b) << "\n";
    for (const auto& [title, lines] :
         std::array{std::pair{std::string("Device"), &identityLines}, std::pair{std::string("Changed"), &changedLines},
                    std::pair{"Only in " + a.path, &onlyInALines}, std::pair{"Only in " + b.path, &onlyInBLines}}) {
        if (lines->empty()) {
            continue;
        }
        out << title << ":\n";
        for (const auto& line : *lines) {
            out << "  " << line << "\n";
        }
    }
    return false;
}

}  // namespace ddhost
