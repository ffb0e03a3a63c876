// Two configurations side by side, in the words of the description: labels,
// entry texts and units in the chosen language. `ddhost diff` shows it for two
// backups or a backup and the device; `ddhost download` shows it before it
// writes.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/dataset.hpp"
#include "device/device_session.hpp"
#include "refhost/component.hpp"
#include "refhost/display.hpp"
#include "refhost/session.hpp"

namespace ddhost {

// One configuration, with a session that holds its values, so that its
// variables are described (entries, units) under that configuration's own values.
class ComparedSide {
public:
    // A dataset file; BadInput naming it when it is no dataset of this description.
    ComparedSide(const refhost::Component& component, const std::string& file);
    // A dataset's text, called `where` in what is shown and in a BadInput when it is no dataset.
    ComparedSide(const refhost::Component& component, const std::string& where, const std::string& datasetText);
    // Values that `session` holds (a device's), called `where` in what is shown.
    ComparedSide(refhost::Session& session, std::string where, refhost::Dataset held);

    // "Rel.func. (manu_relay_function)", or the name alone for a variable without a label.
    [[nodiscard]] std::string labelled(const std::string& name, const std::string& language);
    [[nodiscard]] std::string labelOf(const std::string& name, const std::string& language);
    // The value in words (refhost::ShownValue::words): its entry texts for an enumeration, the number in its
    // display format (or with every digit) with its unit, a text quoted.
    [[nodiscard]] std::string words(const std::string& name, const std::string& language,
                                    refhost::Digits digits = refhost::Digits::displayed);
    // Leaves out the values that change while the device runs (refhost/variable_roles.hpp); their names.
    std::set<std::string> leaveOutDynamic();

    std::string path;
    refhost::Dataset dataset;
    std::map<std::string, refhost::Variant> values;
    std::set<std::string> notRead;

private:
    ComparedSide(const refhost::Component& component, std::string where, const nlohmann::json& document);
    [[nodiscard]] const refhost::ValueFormatter& formatter(const std::string& language);

    std::unique_ptr<refhost::Session> owned_;
    refhost::Session* session_;
    std::optional<refhost::ValueFormatter> formatter_;  // in the language last asked for
};

// The device's values of `names`, read with the fewest transactions, described
// in `device`'s session; what the device does not give (invalid with its
// settings, refused) is not read, and secrets are never read.
ComparedSide deviceSide(const refhost::Component& component, const std::vector<std::string>& names,
                        refhost::DeviceSession& device, const std::string& url);

// What differs, as JSON (the keys of `ddhost diff --json`) and as the lines shown.
struct Comparison {
    nlohmann::ordered_json identity = nlohmann::ordered_json::object();
    nlohmann::ordered_json changed = nlohmann::ordered_json::object();
    nlohmann::ordered_json onlyInA = nlohmann::ordered_json::object();
    nlohmann::ordered_json onlyInB = nlohmann::ordered_json::object();
    std::vector<std::string> identityLines;
    std::vector<std::string> changedLines;
    std::vector<std::string> onlyInALines;
    std::vector<std::string> onlyInBLines;

    [[nodiscard]] bool equal() const {
        return identity.empty() && changed.empty() && onlyInA.empty() && onlyInB.empty();
    }
};

// Values compare as the files hold them, so that a value that is no number ("NaN") equals itself.
Comparison compare(ComparedSide& a, ComparedSide& b, const std::string& language);

// The sections that are not empty ("Device:", "Changed:", "Only in A:", "Only in B:"), each line indented.
void printComparison(const Comparison& comparison, const ComparedSide& a, const ComparedSide& b, std::ostream& out);

}  // namespace ddhost
