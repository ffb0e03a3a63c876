/*
 * Turns a Dataset into an ordered JSON document and back, checking a read document against the
 * session's device description. datasetJson fixes the key order, and writeDataset passes its
 * two-space dump to replaceFile; readDataset loads the file and hands it to datasetFrom.
 * datasetFrom checks, in order, the format number, the description and device objects, the
 * identity against the description, the optional uploaded_at, every value and the optional
 * not_read list. It throws on the first mismatch through Reader::fail, which names the source, so
 * a caller never gets a partly read dataset.
 */
#include "config/dataset.hpp"

#include <array>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "hart/bytes.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/describe.hpp"
#include "refhost/json_file.hpp"
#include "refhost/names.hpp"
#include "refhost/output_file.hpp"

namespace refhost {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Yields the value of the only enumeration entry of the named variable's type, and -1 when the
// type lists none or several. The dynamic_cast to a reference throws std::bad_cast when the type
// is no VariableType.
std::int32_t onlyEntry(const Session& session, const std::string& name) {
    const auto& type = dynamic_cast<const VariableType&>(*session.variable(name).type);
    return type.enums.size() == 1 ? type.enums.front().first : -1;
}

// Reads the members of one object of the file, naming the file and the member in every refusal.
class Reader {
public:
    // Keeps the name of the source; fail puts it, as shownText renders it, in front of every
    // message, so each refusal below says where the JSON came from.
    explicit Reader(std::string source) : source_(std::move(source)) {}

    // NOLINTNEXTLINE(modernize-return-braced-init-list): BadInput's constructor is explicit.
    [[nodiscard]] BadInput fail(const std::string& why) const { return BadInput(shownText(source_) + ": " + why); }

    // Returns a reference into parent, valid only while the parsed document lives. A missing key
    // and a key holding anything but an object, such as an array, get the same refusal.
    [[nodiscard]] const json& object(const json& parent, const std::string& key) const {
        const auto found = parent.find(key);
        if (found == parent.end() || !found->is_object()) {
            throw fail("\"" + key + "\" must be a JSON object");
        }
        return *found;
    }
    // Compares the value as a 64-bit integer before narrowing, so 2147483648 is refused rather
    // than wrapped to a negative id. 2.0 and "2" are refused as not integers.
    [[nodiscard]] std::int32_t integer(const json& parent, const std::string& object, const std::string& key) const {
        const auto found = parent.find(key);
        if (found == parent.end() || !found->is_number_integer() || found->get<std::int64_t>() < INT32_MIN ||
            found->get<std::int64_t>() > INT32_MAX) {
            throw fail("\"" + object + "\" needs \"" + key + "\" as an integer");
        }
        return found->get<std::int32_t>();
    }
    [[nodiscard]] std::string text(const json& parent, const std::string& object, const std::string& key) const {
        const auto found = parent.find(key);
        if (found == parent.end() || !found->is_string()) {
            throw fail("\"" + object + "\" needs \"" + key + "\" as a text");
        }
        return found->get<std::string>();
    }

private:
    std::string source_;
};

}  // namespace

// Values keep the order of dataset.values because the object is an ordered_json. A name occurring
// twice keeps the first one's position but holds the later value.
ordered datasetJson(const Dataset& dataset) {
    ordered values = ordered::object();
    for (const auto& [name, value] : dataset.values) {
        values[name] = toJson(value);
    }
    ordered document{{"format", datasetFormat},
                     {"description", {{"server_name", dataset.serverName}, {"version", dataset.version}}},
                     {"device",
                      {{"manufacturer_id", dataset.device.manufacturerId},
                       {"device_type", dataset.device.deviceType},
                       {"device_id", dataset.device.deviceId},
                       {"universal_revision", dataset.device.universalRevision},
                       {"transmitter_revision", dataset.device.transmitterRevision},
                       {"software_revision", dataset.device.softwareRevision},
                       {"tag", dataset.device.tag}}},
                     {"uploaded_at", dataset.uploadedAt},
                     {"values", values}};
    if (!dataset.notRead.empty()) {
        document["not_read"] = dataset.notRead;
    }
    return document;
}

void writeDataset(const std::string& path, const Dataset& dataset) {
    // The whole text, indented by two spaces and ending in a newline, is built before replaceFile
    // is called, so if dump throws, for example on a string that is not valid UTF-8, the file is
    // not touched.
    replaceFile(path, datasetJson(dataset).dump(2) + "\n");
}

// Only the presence of both keys is checked, not their types; datasetFrom checks the types itself.
bool isDataset(const json& document) {
    return document.is_object() && document.contains("format") && document.contains("values");
}

Dataset datasetFrom(const json& document, const std::string& source, const Session& session) {
    const Reader reader(source);
    if (!isDataset(document)) {
        throw reader.fail(R"(is no dataset (a JSON object with "format" and "values"))");
    }
    // Indexing the const document needs the key to exist, which the isDataset check above ensured;
    // a const operator[] on a missing key is undefined behaviour in nlohmann::json.
    const auto& format = document["format"];
    // The format must be the integer datasetFormat itself: 1.0, "1" and 2 are all refused, and
    // format.dump() shows the value found.
    if (!format.is_number_integer() || format.get<std::int64_t>() != datasetFormat) {
        throw reader.fail("dataset format " + format.dump() + " is not one this host reads (format " +
                          std::to_string(datasetFormat) + ")");
    }
    Dataset dataset;
    const auto& description = reader.object(document, "description");
    dataset.serverName = reader.text(description, "description", "server_name");
    dataset.version = reader.text(description, "description", "version");
    const auto& device = reader.object(document, "device");
    dataset.device.manufacturerId = reader.integer(device, "device", "manufacturer_id");
    dataset.device.deviceType = reader.integer(device, "device", "device_type");
    dataset.device.deviceId = reader.integer(device, "device", "device_id");
    dataset.device.universalRevision = reader.integer(device, "device", "universal_revision");
    dataset.device.transmitterRevision = reader.integer(device, "device", "transmitter_revision");
    dataset.device.softwareRevision = reader.integer(device, "device", "software_revision");
    dataset.device.tag = reader.text(device, "device", "tag");
    const auto manufacturer = onlyEntry(session, "manufacturer_id");
    const auto deviceType = onlyEntry(session, "device_type");
    // A description listing no manufacturer or several gives -1 here; all four numbers are printed
    // with hart::hexNumber at width 2.
    if (dataset.device.manufacturerId != manufacturer || dataset.device.deviceType != deviceType) {
        throw reader.fail("the dataset is of manufacturer " +
                          hart::hexNumber(static_cast<std::uint32_t>(dataset.device.manufacturerId), 2) +
                          ", device type " + hart::hexNumber(static_cast<std::uint32_t>(dataset.device.deviceType), 2) +
                          ", not of the device this description is for (manufacturer " +
                          hart::hexNumber(static_cast<std::uint32_t>(manufacturer), 2) + ", device type " +
                          hart::hexNumber(static_cast<std::uint32_t>(deviceType), 2) + ")");
    }
    if (const auto uploaded = document.find("uploaded_at"); uploaded != document.end()) {
        if (!uploaded->is_string()) {
            throw reader.fail("\"uploaded_at\" must be a text");
        }
        dataset.uploadedAt = uploaded->get<std::string>();
    }
    // nlohmann::json keeps object members sorted by key, so dataset.values ends up in alphabetical
    // order of the names, not in file order. Each name is stored as resolveVariable returns it,
    // and the first BadInput is rethrown with the source in front.
    for (const auto& [name, value] : reader.object(document, "values").items()) {
        try {
            const auto resolved = resolveVariable(session, name);
            dataset.values.emplace_back(resolved, toVariant(session.variable(resolved), resolved, value));
        } catch (const BadInput& error) {
            throw reader.fail(error.what());
        }
    }
    // not_read is optional. Each element must be a string and is resolved like a value name, so
    // one unknown name refuses the whole dataset.
    if (const auto notRead = document.find("not_read"); notRead != document.end()) {
        if (!notRead->is_array()) {
            throw reader.fail("\"not_read\" must be a list of variable names");
        }
        for (const auto& name : *notRead) {
            if (!name.is_string()) {
                throw reader.fail("\"not_read\" must be a list of variable names, not hold " + name.dump());
            }
            try {
                dataset.notRead.push_back(resolveVariable(session, name.get<std::string>()));
            } catch (const BadInput& error) {
                throw reader.fail(std::string("\"not_read\": ") + error.what());
            }
        }
    }
    return dataset;
}

Dataset readDataset(const std::string& path, const Session& session) {
    return datasetFrom(readJsonFile(path), path, session);
}

// gmtime_r is the POSIX reentrant form, so concurrent calls share no static buffer. The
// 20-character result plus its terminator fits the zeroed 32-byte buffer, and the resolution is
// one second.
std::string utcTimestamp() {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text.data();
}

}  // namespace refhost
