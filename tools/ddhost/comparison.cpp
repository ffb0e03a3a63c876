/*
 * Builds the two sides of a configuration comparison and works out what differs between them. A
 * ComparedSide either loads a dataset (file, text or parsed JSON) into a session it owns, or
 * borrows a session that already holds the values, as deviceSide does after reading a device.
 * compare fills a Comparison's JSON and its printable lines together in three passes: identity
 * fields, values both sides hold, and values only one side holds. printComparison then writes the
 * non-empty line sections. Each side describes values through its own session, so entries and
 * units follow that configuration's values.
 */
#include "tools/ddhost/comparison.hpp"

#include <algorithm>
#include <array>
#include <ostream>
#include <utility>

#include "access/access_codes.hpp"
#include "config/upload.hpp"
#include "hart/bytes.hpp"
#include "refhost/describe.hpp"
#include "refhost/display.hpp"
#include "refhost/json_file.hpp"
#include "refhost/read_plan.hpp"
#include "refhost/relations.hpp"
#include "refhost/texts.hpp"
#include "refhost/variable_roles.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

// The signed id is cast to unsigned first, so a negative value is shown by its bits rather than
// with a minus sign.
std::string hex(std::int32_t value) { return hart::hexNumber(static_cast<std::uint32_t>(value), 6); }

// of pulls a field out of a dataset as JSON so that two datasets compare by JSON equality; shown
// turns that JSON into the text of a line.
struct IdentityField {
    const char* key;    // as the dataset names it
    const char* words;  // as the user reads it
    json (*of)(const refhost::Dataset&);
    std::string (*shown)(const json&);
};

// A dump quotes texts and leaves numbers bare.
std::string plain(const json& value) { return value.dump(); }
std::string deviceId(const json& value) { return hex(value.get<std::int32_t>()); }

// What tells two configurations apart besides their values. Manufacturer and
// device type cannot differ: a dataset of another device is refused on reading.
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

// Reads the file into JSON; the JSON constructor does the rest.
ComparedSide::ComparedSide(const refhost::Component& component, const std::string& file)
    : ComparedSide(component, file, refhost::readJsonFile(file)) {}

// Parses the text, naming it `where` in any error, then hands the JSON on.
ComparedSide::ComparedSide(const refhost::Component& component, const std::string& where,
                           const std::string& datasetText)
    : ComparedSide(component, where, refhost::parseJsonText(datasetText, where)) {}

// This side owns a fresh session; owned_ keeps it alive and session_ points into it.
ComparedSide::ComparedSide(const refhost::Component& component, std::string where, const nlohmann::json& document)
    : path(std::move(where)), owned_(std::make_unique<refhost::Session>(component)), session_(owned_.get()) {
    prepare(*session_);
    dataset = refhost::datasetFrom(document, path, *session_);
    // Each value goes into the session, so that labels, entries and units are worked out under
    // this configuration, and into `values`, which compare walks.
    for (const auto& [name, value] : dataset.values) {
        session_->setValue(name, value);
        values.emplace(name, value);
    }
    // Kept so that a value held only by the other side can be noted as not read here.
    notRead.insert(dataset.notRead.begin(), dataset.notRead.end());
}

// Borrows `session` and leaves owned_ empty; the values are not set again, since the session
// already holds them.
ComparedSide::ComparedSide(refhost::Session& session, std::string where, refhost::Dataset held)
    : path(std::move(where)), dataset(std::move(held)), session_(&session) {
    values.insert(dataset.values.begin(), dataset.values.end());
    notRead.insert(dataset.notRead.begin(), dataset.notRead.end());
}

const refhost::ValueFormatter& ComparedSide::formatter(const std::string& language) {
    // Rebuilt when there is none yet or the language differs, so alternating languages rebuilds it
    // each time.
    if (!formatter_ || formatter_->language() != language) {
        formatter_.emplace(*session_, language);
    }
    return *formatter_;
}

std::string ComparedSide::labelled(const std::string& name, const std::string& language) {
    return formatter(language).labelled(name);
}

std::string ComparedSide::labelOf(const std::string& name, const std::string& language) {
    return formatter(language).label(name);
}

std::string ComparedSide::words(const std::string& name, const std::string& language, refhost::Digits digits) {
    // values.at throws std::out_of_range for a name this side does not hold; compare only asks for
    // names it found in a side's values.
    return formatter(language).shown(name, values.at(name), digits).words();
}

// Only `values` shrinks; dataset.values is untouched, so compare, which reads `values`, no longer
// sees the removed names.
std::set<std::string> ComparedSide::leaveOutDynamic() {
    std::set<std::string> leftOut;
    std::erase_if(values, [&](const auto& entry) {
        const bool dynamic = refhost::isDynamic(*session_, entry.first);
        if (dynamic) {
            leftOut.insert(entry.first);
        }
        return dynamic;
    });
    return leftOut;
}

ComparedSide deviceSide(const refhost::Component& component, const std::vector<std::string>& names,
                        refhost::DeviceSession& device, const std::string& url) {
    std::vector<std::string> read;
    // Secrets are dropped before reading, so they are never asked of the device.
    for (const auto& name : names) {
        if (!refhost::isSecret(name)) {
            read.push_back(name);
        }
    }
    // Remembered so that a tag read only for identity is not reported as one of the values.
    const bool tagAsked = std::find(names.begin(), names.end(), "tag") != names.end();
    if (!tagAsked) {
        read.emplace_back("tag");  // who the device is, as a dataset names it
    }
    // What no command reads is what the description says the device starts with, as an upload judges it:
    // validities depend on it.
    std::set<std::string> readable;
    // Collects every variable some plain read transaction carries; everything else is held at its
    // starting value.
    for (const auto* transaction : refhost::plainReadsOf(device.codec(), false)) {
        readable.merge(refhost::carriedVariables(*transaction));
    }
    refhost::holdStartingValues(device.session(), readable);
    const auto outcome = refhost::readVariables(device, read, {});
    // Describing a variable evaluates its handling, and with it the lock: the code stays on the device.
    device.leaveUnfetched(std::string(core::accessCodeVariable));
    refhost::UploadResult result;
    // A tag added only for identity is left out of the dataset's values.
    for (const auto& name : outcome.read) {
        if (name != "tag" || tagAsked) {
            result.values.push_back(name);
        }
    }
    // Only the name is kept; why it was not read is dropped.
    for (const auto& [name, why] : outcome.notRead) {
        result.notRead.push_back(name);
    }
    auto dataset = refhost::uploadedDataset(component, device.session(), device.identity(), result);
    dataset.uploadedAt.clear();  // read now
    // The side keeps a pointer to device.session(), which must stay alive as long as the side
    // does.
    return {device.session(), url, std::move(dataset)};
}

Comparison compare(ComparedSide& a, ComparedSide& b, const std::string& language) {
    Comparison comparison;
    // Only fields that differ are recorded, e.g. "tag: \"A\" → \"B\"" with the JSON {"a": "A",
    // "b": "B"}.
    for (const auto& field : identityFields) {
        const auto before = field.of(a.dataset);
        const auto after = field.of(b.dataset);
        if (before != after) {
            comparison.identity[field.key] = {{"a", before}, {"b", after}};
            comparison.identityLines.push_back(std::string(field.words) + ": " + field.shown(before) + " → " +
                                               field.shown(after));
        }
    }

    // Names only in b are skipped here and picked up by onlyIn below.
    for (const auto& [name, value] : a.values) {
        const auto other = b.values.find(name);
        if (other == b.values.end() || refhost::toJson(other->second) == refhost::toJson(value)) {
            continue;
        }
        auto before = a.words(name, language);
        auto after = b.words(name, language);
        // E.g. 7.001 and 7.004 both shown as "7.00 pH" give equal words, so both are redone with
        // every digit.
        if (before == after) {
            // A difference finer than the display format shows: every digit, so that the line says what differs.
            before = a.words(name, language, refhost::Digits::all);
            after = b.words(name, language, refhost::Digits::all);
        }
        // The label is taken from b's session.
        comparison.changed[name] = {{"label", b.labelOf(name, language)},
                                    {"a", shownJson(name, value)},
                                    {"b", shownJson(name, other->second)},
                                    {"a_text", before},
                                    {"b_text", after}};
        comparison.changedLines.push_back(
            b.labelled(name, language) + ": " +
            (refhost::isSecret(name) ? "changed (the code is not shown)" : before + " → " + after));
    }

    // The variables one side holds and the other does not, with a note when the other could not read it.
    const auto onlyIn = [&](ComparedSide& holder, const ComparedSide& other, json& found,
                            std::vector<std::string>& lines) {
        // Names held by both sides were handled above, so each name lands in exactly one section.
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
    // Called once in each direction.
    onlyIn(a, b, comparison.onlyInA, comparison.onlyInALines);
    onlyIn(b, a, comparison.onlyInB, comparison.onlyInBLines);
    return comparison;
}

void printComparison(const Comparison& comparison, const ComparedSide& a, const ComparedSide& b, std::ostream& out) {
    // Sections print in this fixed order, titled with the sides' paths for the last two.
    for (const auto& [title, lines] : std::array{std::pair{std::string("Device"), &comparison.identityLines},
                                                 std::pair{std::string("Changed"), &comparison.changedLines},
                                                 std::pair{"Only in " + a.path, &comparison.onlyInALines},
                                                 std::pair{"Only in " + b.path, &comparison.onlyInBLines}}) {
        if (lines->empty()) {
            continue;
        }
        out << title << ":\n";
        for (const auto& line : *lines) {
            out << "  " << line << "\n";
        }
    }
}

}  // namespace ddhost
