// `ddhost upload` end to end against the embedded simulator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// Counts the items of the menu named DTMUploadDownloadMenu. When that menu is missing, it records
// a failure and returns 0, so the comparison that follows fails as well.
std::size_t configurationMenuItems(const json& description) {
    for (const auto& menu : description["menus"]) {
        if (menu["name"] == "DTMUploadDownloadMenu") {
            return menu["items"].size();
        }
    }
    ADD_FAILURE() << "no DTMUploadDownloadMenu in the description";
    return 0;
}

TEST(DdhostUpload, WritesTheDatasetAndSummarisesTheCost) {
    const support::ScratchDirectory files;
    const auto path = (files / "plant.json").string();
    // With --json the summary goes to standard output as JSON, while the dataset goes to the file.
    const auto uploaded = support::runDdhost({"upload", "-o", path, "--device", "sim", "--json"});
    ASSERT_EQ(uploaded.status, 0) << uploaded.err;
    EXPECT_EQ(uploaded.err, "") << "a progress bar where standard error is no terminal";

    const auto summary = json::parse(uploaded.out);
    const auto dataset = json::parse(support::readWholeFile(path));
    EXPECT_EQ(summary["format"], 1);
    EXPECT_EQ(summary["file"], path);
    // The summary's variable count equals the number of values in the dataset.
    EXPECT_EQ(summary["variables"], dataset["values"].size());
    // The summary gives the reason for each name the dataset lists as not read.
    json reasonsFor = json::array();
    // nlohmann::json keeps object keys sorted, so the dataset's not_read list must be in the same
    // sorted order for the comparison below to hold.
    for (const auto& [name, reason] : summary["not_read"].items()) {
        reasonsFor.push_back(name);
        EXPECT_TRUE(reason.is_string() && !reason.get<std::string>().empty()) << name;
    }
    EXPECT_EQ(reasonsFor, dataset["not_read"]);
    EXPECT_EQ(summary["retries"], 0);
    // More than 10 transactions but fewer than the number of values means that, on average, one
    // transaction reads more than one variable.
    EXPECT_GT(summary["transactions"].get<int>(), 10);
    EXPECT_LT(summary["transactions"].get<std::size_t>(), dataset["values"].size());
    EXPECT_GT(summary["reply_bytes"].get<int>(), summary["request_bytes"].get<int>());
    // The wire time is reckoned at 1200 bit/s, which against the embedded simulator exceeds the
    // real time taken.
    EXPECT_GT(summary["wire_seconds"].get<double>(), summary["seconds"].get<double>());
    std::vector<std::string> keys;
    for (const auto& [key, value] : summary.items()) {
        keys.push_back(key);
    }
    // Exactly 11 keys, so any new summary field must be counted here.
    EXPECT_EQ(keys.size(), 11U);

    EXPECT_EQ(dataset["format"], 1);
    EXPECT_EQ(dataset["device"]["tag"], "PH-SIM");
    EXPECT_EQ(dataset["device"]["device_id"], 0x0A13EC);
    EXPECT_EQ(dataset["values"]["tag"], "PH-SIM");
    EXPECT_EQ(dataset["values"]["manu_mode"], 0);
    EXPECT_EQ(dataset["values"]["current_input_enabled"], 1);

    // describe takes the dataset's values as they are: the current input's entries appear in the menu.
    const auto plain = support::runDdhost({"describe", "--json"});
    const auto described = support::runDdhost({"describe", "--json", "--values", path});
    ASSERT_EQ(described.status, 0) << described.err;
    EXPECT_EQ(configurationMenuItems(json::parse(plain.out)), 145U);
    // The uploaded values add seven items to that menu, 145 without them and 152 with them.
    EXPECT_EQ(configurationMenuItems(json::parse(described.out)), 152U);
}

TEST(DdhostUpload, PrintsASummaryForPeople) {
    const support::ScratchDirectory files;
    const auto path = (files / "plant.json").string();
    // --output is the long form of -o; without --json, the text summary starts with the path.
    const auto uploaded = support::runDdhost({"upload", "--output", path});
    ASSERT_EQ(uploaded.status, 0) << uploaded.err;
    EXPECT_EQ(uploaded.out.rfind(path + ": ", 0), 0U) << uploaded.out;
    for (const auto* part : {" variables read", "\ntransactions: ", " (0 retries), ", " request bytes, ",
                             "\nwire time at 1200 bit/s: ", " s; took "}) {
        EXPECT_NE(uploaded.out.find(part), std::string::npos) << part << " in\n" << uploaded.out;
    }
}

TEST(DdhostUpload, AFailedUploadLeavesThePreviousFile) {
    const support::ScratchDirectory files;
    // Nothing answers on UDP port 9 of loopback, so the upload fails after one 20 ms try and the
    // earlier contents must remain.
    const auto path = files.write("plant.json", "the previous backup");
    const auto failed = support::runDdhost(
        {"upload", "-o", path, "--device", "hart-ip+udp://127.0.0.1:9", "--timeout", "20", "--retries", "1"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("ddhost: "), std::string::npos);
    EXPECT_EQ(support::readWholeFile(path), "the previous backup");
}

TEST(DdhostUpload, WritesWhereThePathLeadsAndRefusesWhatIsNoFileBeforeUploading) {
    const support::ScratchDirectory files;
    std::filesystem::create_directory(files / "backups");
    files.write("backups/plant.json", "the previous backup");
    // A relative symlink into the subfolder: the upload must write through it and leave the link a
    // link.
    std::filesystem::create_symlink("backups/plant.json", files / "link.json");
    const auto uploaded = support::runDdhost({"upload", "-o", (files / "link.json").string()});
    ASSERT_EQ(uploaded.status, 0) << uploaded.err;
    EXPECT_TRUE(std::filesystem::is_symlink(files / "link.json"));
    EXPECT_EQ(json::parse(support::readWholeFile(files / "backups" / "plant.json"))["format"], 1);

    // Every case must be refused with status 2 and nothing on standard output, and the FIFO must
    // still be a FIFO afterwards.
    ASSERT_EQ(mkfifo((files / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string why;
    };
    const std::vector<Case> cases{
        {(files / "fifo").string(), "it is a FIFO, not a file"},
        {"/dev/full", "it is a device, not a file"},
        {(files / "backups").string(), "it is a folder, not a file"},
        {"/nonexistent/x.json", "the folder /nonexistent does not exist"},
    };
    for (const auto& test : cases) {
        // A device that never answers: an upload that started would fail on it instead, after its time-outs.
        const auto refused = support::runDdhost(
            {"upload", "-o", test.path, "--device", "hart-ip+udp://127.0.0.1:9", "--timeout", "20", "--retries", "1"});
        EXPECT_EQ(refused.status, 2) << test.path;
        EXPECT_EQ(refused.err, "ddhost: cannot write " + test.path + ": " + test.why + "\n");
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_TRUE(std::filesystem::is_fifo(files / "fifo"));
}

TEST(DdhostUpload, DashWritesTheDatasetToStandardOutputAndTheSummaryBesideIt) {
    // With "-", the dataset takes standard output, so the JSON summary goes to standard error and
    // is parsed from its first brace.
    const auto uploaded = support::runDdhost({"upload", "-o", "-", "--json"});
    ASSERT_EQ(uploaded.status, 0) << uploaded.err;
    const auto dataset = json::parse(uploaded.out);
    EXPECT_EQ(dataset["format"], 1);
    EXPECT_EQ(dataset["values"]["tag"], "PH-SIM");
    const auto summary = json::parse(uploaded.err.substr(uploaded.err.find('{')));
    EXPECT_EQ(summary["variables"], dataset["values"].size());
}

TEST(DdhostUpload, ADeviceThatGivesNoNumberIsSaidAndKeptAsTheDatasetsSpellIt) {
    const support::ScratchDirectory files;
    // NaN and Infinity are stored as strings, the spelling that datasets use for them.
    const auto state = files.write("device.json", R"({"format": 1, "values": {"meas_damping_value": "NaN",
        "meas_upper_range_value": "Infinity"}, "selections": {}})");
    const auto device = "sim:" + state;

    const auto read = support::runDdhost({"read", "meas_damping_value", "meas_upper_range_value", "--device", device});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("(meas_damping_value): NaN (not a number"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("(meas_upper_range_value): Infinity"), std::string::npos) << read.out;
    const auto readJson =
        support::runDdhost({"read", "meas_damping_value", "meas_upper_range_value", "--device", device, "--json"});
    ASSERT_EQ(readJson.status, 0) << readJson.err;
    EXPECT_EQ(json::parse(readJson.out)["values"]["meas_damping_value"], "NaN");
    EXPECT_EQ(json::parse(readJson.out)["values"]["meas_upper_range_value"], "Infinity");

    const auto path = (files / "plant.json").string();
    const auto uploaded = support::runDdhost({"upload", "-o", path, "--device", device});
    ASSERT_EQ(uploaded.status, 0) << uploaded.err;
    const auto dataset = json::parse(support::readWholeFile(path));
    EXPECT_EQ(dataset["values"]["meas_damping_value"], "NaN");
    EXPECT_EQ(dataset["values"]["meas_upper_range_value"], "Infinity");
    // Every reader of datasets takes it back.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"describe", "--values", path}, {"diff", path, path}, {"menu", "--dataset", path}}) {
        // Each command gets "q\n" on standard input and must exit with status 0 on the dataset.
        const auto outcome = support::runDdhost(arguments, "q\n");
        EXPECT_EQ(outcome.status, 0) << arguments.front() << ": " << outcome.err;
    }
}

TEST(DdhostDescribe, RefusesADatasetOfAnUnknownFormat) {
    const support::ScratchDirectory files;
    // A dataset of format 7 is refused with status 2, and the message names both the format found
    // and format 1.
    const auto path = files.write("plant.json", R"({"format": 7, "values": {"manu_mode": 1}})");
    const auto described = support::runDdhost({"describe", "--values", path});
    EXPECT_EQ(described.status, 2);
    EXPECT_EQ(described.err, "ddhost: " + path + ": dataset format 7 is not one this host reads (format 1)\n");
}

}  // namespace
