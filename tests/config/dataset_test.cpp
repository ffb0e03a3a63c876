/*
 * Tests writing a dataset to a file and reading it back, and how reading checks a parsed document
 * against the loaded device's session. sample() builds the one reference dataset. changed() turns
 * that dataset into JSON and alters a single member, which gives each malformed document. Every
 * DatasetTest gets a fresh loaded device, whose session readDataset and datasetFrom use to check
 * names and types. It also gets a scratch directory that holds every file a test writes. The tests
 * cover value order, leaving out an empty not_read, what a failed write leaves behind, non-finite
 * floats, and the exact refusal messages.
 */
#include "config/dataset.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "refhost/bad_input.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace {

// Holds one value of each kind the file must carry: a text, a 32-bit integer, a float and a date.
// notRead lists one name, so the not_read member is written.
refhost::Dataset sample() {
    refhost::Dataset dataset;
    dataset.serverName = "component.dll";
    dataset.version = " 1.4.188.39";
    dataset.device = {0x2A, 0x4D, 660268, 5, 2, 3, "PH-01"};
    dataset.uploadedAt = "2026-12-13T09:41:07Z";
    dataset.values = {{"tag", host::Variant("PH-01")},
                      {"manu_mode", host::Variant(std::int32_t{1})},
                      {"meas_upper_range_value", host::Variant(14.25F)},
                      {"date", host::Variant("2026-12-01")}};
    dataset.notRead = {"manu_reset_device"};
    return dataset;
}

// A dataset document with one member replaced (or removed, with nullptr at the top level).
nlohmann::json changed(const std::string& object, const std::string& member, const nlohmann::json& value) {
    // Each call starts again from the sample's JSON, so the cases built from it never affect one
    // another.
    nlohmann::json document = refhost::datasetJson(sample());
    // An empty object name means a top-level member, where a null value removes the member. Inside
    // a named object a null value is stored as JSON null, which is how the "null for a FLOAT" case
    // is built.
    if (object.empty()) {
        if (value.is_null()) {
            document.erase(member);
        } else {
            document[member] = value;
        }
    } else {
        document[object][member] = value;
    }
    return document;
}

class DatasetTest : public ::testing::Test {
protected:
    // Gives readDataset and datasetFrom the session they check variable names and types against.
    support::LoadedDevice host;
    support::ScratchDirectory files;
};

TEST_F(DatasetTest, WritesAndReadsBackEveryKindOfValue) {
    const auto path = (files / "plant.json").string();
    refhost::writeDataset(path, sample());
    const auto read = refhost::readDataset(path, host.session);
    EXPECT_EQ(read.serverName, "component.dll");
    EXPECT_EQ(read.device.deviceId, 660268);
    EXPECT_EQ(read.device.tag, "PH-01");
    EXPECT_EQ(read.uploadedAt, "2026-12-13T09:41:07Z");
    EXPECT_EQ(read.notRead, std::vector<std::string>{"manu_reset_device"});
    // Values are compared as maps so that order does not matter here; the order in the file is
    // checked on its own below.
    std::map<std::string, host::Variant> values(read.values.begin(), read.values.end());
    const auto original = sample().values;
    EXPECT_EQ(values, (std::map<std::string, host::Variant>(original.begin(), original.end())));

    // The file keeps the order the values came in, and no not_read when nothing is missing.
    auto complete = sample();
    complete.notRead.clear();
    refhost::writeDataset(path, complete);
    const auto text = support::readWholeFile(path);
    // A writer that sorts keys would put "date" first, so this only holds if the file keeps the
    // values in the order they were inserted, with "manu_mode" directly after "tag".
    EXPECT_LT(text.find("\"tag\": \"PH-01\",\n    \"manu_mode\""), text.find("\"date\""));
    // With notRead empty, the not_read member is left out entirely rather than written as an empty
    // list.
    EXPECT_EQ(text.find("not_read"), std::string::npos);
}

TEST_F(DatasetTest, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
    // This existing file has to survive both failing writes below.
    const auto path = files.write("plant.json", "the old backup");
    // The parent folder does not exist, so the write throws before anything is renamed.
    EXPECT_THROW(refhost::writeDataset((files / "missing" / "plant.json").string(), sample()), std::runtime_error);
    // A folder where the file should go: the rename fails after the temporary file is written.
    std::filesystem::create_directory(files / "taken.json");
    try {
        refhost::writeDataset((files / "taken.json").string(), sample());
        ADD_FAILURE() << "wrote over a folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot write " + (files / "taken.json").string()), std::string::npos)
            << error.what();
    }
    // The old content is still there byte for byte.
    EXPECT_EQ(support::readWholeFile(path), "the old backup");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(files.path())) {
        left.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no order, so the names are sorted before comparing. Exactly these
    // two names means neither failure left a temporary file behind.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"plant.json", "taken.json"}));
}

TEST_F(DatasetTest, FloatsThatAreNoNumberAreWrittenAsTextsAndReadBack) {
    const auto path = (files / "plant.json").string();
    auto dataset = sample();
    dataset.values = {{"meas_damping_value", host::Variant(std::numeric_limits<float>::quiet_NaN())},
                      {"meas_upper_range_value", host::Variant(std::numeric_limits<float>::infinity())},
                      {"meas_lower_range_value", host::Variant(-std::numeric_limits<float>::infinity())}};
    refhost::writeDataset(path, dataset);
    const auto written = nlohmann::json::parse(support::readWholeFile(path))["values"];
    // JSON has no literal for these values, so they are written as the strings "NaN", "Infinity"
    // and "-Infinity".
    EXPECT_EQ(written, (nlohmann::json{{"meas_damping_value", "NaN"},
                                       {"meas_upper_range_value", "Infinity"},
                                       {"meas_lower_range_value", "-Infinity"}}));

    const auto read = refhost::readDataset(path, host.session);
    std::map<std::string, host::Variant> values(read.values.begin(), read.values.end());
    ASSERT_EQ(values.size(), 3U);
    // NaN never equals itself, so it is checked by its held type and std::isnan. The infinities
    // below compare equal directly.
    EXPECT_TRUE(values["meas_damping_value"].holds<float>());
    EXPECT_TRUE(std::isnan(*values["meas_damping_value"].number()));
    EXPECT_EQ(values["meas_upper_range_value"], dataset.values[1].second);
    EXPECT_EQ(values["meas_lower_range_value"], dataset.values[2].second);
}

TEST_F(DatasetTest, RefusesWhatItDoesNotFullyUnderstand) {
    struct Case {
        const char* what;
        nlohmann::json document;
        std::string message;
    };
    // Some cases lie close to accepted input. The string "1" is refused where the number 1 is
    // read. Lower-case "nan" is refused where "NaN" is read back in the test above. 1e300 is a
    // valid JSON number but lies beyond the largest FLOAT, about 3.4e38.
    const std::vector<Case> cases{
        {"unknown format", changed("", "format", 2), "dataset format 2 is not one this host reads (format 1)"},
        {"format as text", changed("", "format", "1"), "dataset format \"1\" is not one this host reads"},
        {"no values", changed("", "values", nullptr), "is no dataset"},
        {"another device type", changed("device", "device_type", 0x4E),
         "the dataset is of manufacturer 0x2A, device type 0x4E, not of the device this description is for"},
        {"no device id", changed("device", "device_id", "660268"), "\"device\" needs \"device_id\" as an integer"},
        {"unknown variable", changed("values", "manu_flux", 1), "unknown variable: manu_flux"},
        {"text for a FLOAT", changed("values", "meas_upper_range_value", "14"),
         "value of meas_upper_range_value must be a number that a FLOAT can hold"},
        {"no number spelled otherwise", changed("values", "meas_upper_range_value", "nan"),
         "value of meas_upper_range_value must be a number that a FLOAT can hold"},
        {"beyond FLOAT's range", changed("values", "meas_upper_range_value", 1e300),
         "value of meas_upper_range_value must be a number that a FLOAT can hold"},
        {"null for a FLOAT", changed("values", "meas_upper_range_value", nullptr),
         "value of meas_upper_range_value must be a number that a FLOAT can hold"},
        {"tag too long", changed("values", "tag", "PH-0123456"), "value of tag must be a text of at most 8"},
        {"not a date", changed("values", "date", "2026-13-01"), "value of date must be a date"},
        {"not_read of no variable", changed("", "not_read", {"manu_flux"}), "\"not_read\": unknown variable"},
    };
    for (const auto& c : cases) {
        try {
            refhost::datasetFrom(c.document, "plant.json", host.session);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const refhost::BadInput& error) {
            const std::string message = error.what();
            // rfind with position 0 only matches at the start, so this checks that every message
            // begins with the file name.
            EXPECT_EQ(message.rfind("plant.json: ", 0), 0U) << c.what << ": " << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
}

}  // namespace
