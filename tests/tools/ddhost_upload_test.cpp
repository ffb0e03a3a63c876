// `ddhost upload` end to end against the embedded simulator.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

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
    const auto uploaded = support::runDdhost({"upload", "-o", path, "--device", "sim", "--json"});
    ASSERT_EQ(uploaded.status, 0) << uploaded.err;
    EXPECT_EQ(uploaded.err, "") << "a progress bar where standard error is no terminal";

    const auto summary = json::parse(uploaded.out);
    const auto dataset = json::parse(support::readWholeFile(path));
    EXPECT_EQ(summary["format"], 1);
    EXPECT_EQ(summary["file"], path);
    EXPECT_EQ(summary["variables"], dataset["values"].size());
    EXPECT_EQ(summary["not_read"], dataset["not_read"]);
    EXPECT_EQ(summary["retries"], 0);
    EXPECT_GT(summary["transactions"].get<int>(), 10);
    EXPECT_LT(summary["transactions"].get<std::size_t>(), dataset["values"].size());
    EXPECT_GT(summary["reply_bytes"].get<int>(), summary["request_bytes"].get<int>());
    EXPECT_GT(summary["wire_seconds"].get<double>(), summary["seconds"].get<double>());
    std::vector<std::string> keys;
    for (const auto& [key, value] : summary.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys.size(), 10U);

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
    EXPECT_EQ(configurationMenuItems(json::parse(described.out)), 152U);
}

TEST(DdhostUpload, PrintsASummaryForPeople) {
    const support::ScratchDirectory files;
    const auto path = (files / "plant.json").string();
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
    const auto path = files.write("plant.json", "the previous backup");
    const auto failed = support::runDdhost(
        {"upload", "-o", path, "--device", "hart-ip+udp://127.0.0.1:9", "--timeout", "20", "--retries", "1"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("ddhost: "), std::string::npos);
    EXPECT_EQ(support::readWholeFile(path), "the previous backup");
}

TEST(DdhostDescribe, RefusesADatasetOfAnUnknownFormat) {
    const support::ScratchDirectory files;
    const auto path = files.write("plant.json", R"({"format": 7, "values": {"manu_mode": 1}})");
    const auto described = support::runDdhost({"describe", "--values", path});
    EXPECT_EQ(described.status, 2);
    EXPECT_EQ(described.err, "ddhost: " + path + ": dataset format 7 is not one this host reads (format 1)\n");
}

}  // namespace
