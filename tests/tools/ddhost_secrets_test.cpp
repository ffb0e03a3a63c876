// The access code and its copies never show, in any command's output, text or
// JSON, standard output or standard error: a device that holds a code of its
// own, and every way a command could show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "access/access_codes.hpp"
#include "support/ddhost.hpp"
#include "support/scratch.hpp"

namespace {

using json = nlohmann::json;

// A code neither unlocks nor locks the device, and tells itself apart from any other number in an output.
constexpr int heldCode = 8642;        // 0x21C2
// expectNoCode searches for each code both in decimal and as its two bytes in hex, four strings in
// all.
constexpr int writtenCode = 5173;     // 0x1435
const std::string heldHex = "21 C2";  // as a trace or a frame shows its bytes
const std::string writtenHex = "14 35";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Standard error without the milliseconds --trace begins its lines with: a time may hold any digits.
std::string withoutTimes(const std::string& err) {
    // The pattern is anchored at the line start. It drops the leading spaces, the digits and " ms
    // ", so a time such as 8642 ms cannot be taken for the held code.
    static const std::regex time(R"(^ *\d+ ms  )");
    std::string kept;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        // Each line gets its newline back, even a last line that had none; this changes nothing
        // for the substring search.
        kept += std::regex_replace(line, time, "") + "\n";
    }
    return kept;
}

// Standard output is searched as it is, and standard error with its times removed. A failure
// prints the unaltered text.
void expectNoCode(const support::DdhostOutcome& outcome) {
    const auto err = withoutTimes(outcome.err);
    for (const auto& code : {std::to_string(heldCode), std::to_string(writtenCode), heldHex, writtenHex}) {
        EXPECT_FALSE(holds(outcome.out, code)) << code << " in\n" << outcome.out;
        EXPECT_FALSE(holds(err, code)) << code << " in\n" << outcome.err;
    }
}

// A state file for the sim: device, holding heldCode. Each test or case builds its own, so writes
// made in one never reach another.
struct Device {
    Device() {
        std::ofstream(state) << json{
            {"format", 1},
            {"values", {{"manu_alarm_enable_code", heldCode}}},
            {"selections",
             json::object()}}.dump();
    }
    // files is declared first because members are initialized in declaration order: state needs
    // the scratch directory, and url needs state. The constructor body writes the file only after
    // all three exist.
    support::ScratchDirectory files;
    std::string state = (files / "device.json").string();
    std::string url = "sim:" + state;
};

TEST(DdhostSecrets, NoCommandShowsTheCode) {
    const support::ScratchDirectory scripts;
    const auto backup =
        scripts.write("backup.json", json{{"values", {{"manu_alarm_enable_code_backup", writtenCode}}}}.dump());
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  // after the command's --device
        std::string input;
        std::vector<std::string> shown;  // what must be in standard output
    };
    const std::vector<Case> cases{
        {"read, text",
         {"read", "manu_alarm_enable_code", "manu_alarm_enable_code_for_check"},
         "",
         {"Security locking (manu_alarm_enable_code): ****\n", "manu_alarm_enable_code_for_check: ****\n"}},
        {"read, JSON",
         {"read", "manu_alarm_enable_code", "manu_alarm_enable_code_for_check", "--json"},
         "",
         {R"("manu_alarm_enable_code": "****")", R"("manu_alarm_enable_code_for_check": "****")"}},
        {"read, traced", {"read", "manu_alarm_enable_code", "manu_alarm_enable_code_for_check", "--trace"}, "", {}},
        {"show", {"show", "manu_alarm_enable_code_for_check"}, "", {"****\n"}},
        {"write, text",
         {"write", "manu_alarm_enable_code=" + std::to_string(writtenCode)},
         "",
         {"wrote Security locking (manu_alarm_enable_code) = ****\n",
          "Security locking (manu_alarm_enable_code): **** -> ****\n"}},
        {"write, JSON",
         {"write", "manu_alarm_enable_code=" + std::to_string(writtenCode), "--json", "--trace"},
         "",
         {R"("manu_alarm_enable_code": {
      "old": "****",
      "new": "****")"}},
        {"a method that copies the code, JSON",
         {"run", "__RIR__pre_download", "--json", "--trace"},
         "",
         {R"("manu_alarm_enable_code_backup": "****")", R"("manu_alarm_enable_code_for_check": "****")"}},
        {"a method that copies the code, transcript",
         {"run", "__RIR__post_download", "--script", backup, "--transcript"},
         "",
         {"manu_alarm_enable_code = \"****\"\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh device: the write cases store writtenCode, and the next case must
        // start again from heldCode.
        const Device device;
        auto arguments = c.arguments;
        // The device goes right after the command name, e.g. read --device sim:<path>
        // manu_alarm_enable_code; for run it comes before the method name.
        arguments.insert(arguments.begin() + 1, {"--device", device.url});
        const auto outcome = support::runDdhost(arguments, c.input);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // Besides showing no code, each case must show the masked forms listed in shown, so a run
        // that printed nothing would not pass.
        expectNoCode(outcome);
        for (const auto& part : c.shown) {
            EXPECT_TRUE(holds(outcome.out, part)) << part << " not in\n" << outcome.out;
        }
    }
}

// The code typed at the prompt is the unlock code itself: the run shows that it was assigned, not which.
TEST(DdhostSecrets, EnteringTheCodeShowsNoCode) {
    const Device device;
    // The unlock code is neither heldCode nor writtenCode, so expectNoCode would miss it. The two
    // checks below look for it where its assignment would show: as a transcript call argument and
    // as a JSON value.
    const auto unlock = std::to_string(core::accessCodes().unlock);
    // The run is checked once as a JSON document and once as a trace with a transcript.
    for (const auto& form : {std::vector<std::string>{"--json"}, {"--trace", "--transcript"}}) {
        std::vector<std::string> arguments{"run", "meth_access_device", "--device", device.url};
        arguments.insert(arguments.end(), form.begin(), form.end());
        const auto run = support::runDdhost(arguments, unlock + "\n");
        ASSERT_EQ(run.status, 0) << run.err;
        expectNoCode(run);
        EXPECT_FALSE(holds(run.out, "\"manu_alarm_enable_code\", " + unlock)) << run.out;
        EXPECT_FALSE(holds(run.out, "\"manu_alarm_enable_code\": " + unlock)) << run.out;
        EXPECT_TRUE(holds(run.out, "\"****\"")) << run.out;
    }
}

TEST(DdhostSecrets, FrameDecodeMasksTheCode) {
    // A reply frame whose data holds the held code's bytes. Transactions 393 and 394 decode these
    // same bytes as the code and as its check copy, and both text and JSON must show only ****.
    const std::string reply = "86 AA 4D 0A 13 EC 90 06 00 00 89 00 " + heldHex + " 68";
    for (const auto& [transaction, name] : std::vector<std::pair<std::string, std::string>>{
             {"393", "manu_alarm_enable_code"}, {"394", "manu_alarm_enable_code_for_check"}}) {
        SCOPED_TRACE(transaction);
        const auto text = support::runDdhost({"frame", "decode", "--transaction", transaction, reply});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_TRUE(holds(text.out, "  " + name + " = ****\n")) << text.out;
        expectNoCode(text);
        const auto document = support::runDdhost({"frame", "decode", "--transaction", transaction, reply, "--json"});
        ASSERT_EQ(document.status, 0) << document.err;
        EXPECT_EQ(json::parse(document.out)["values"][name], "****");
    }
}

// An upload stores no secret and says why; a dataset of before, which holds one, still reads and downloads.
TEST(DdhostSecrets, DatasetsHoldNoCode) {
    const Device device;
    const auto path = (device.files / "plant.json").string();
    // The upload writes the dataset to path and a summary to standard output; neither may hold the
    // code.
    const auto uploaded = support::runDdhost({"upload", "-o", path, "--device", device.url, "--json"});
    ASSERT_EQ(uploaded.status, 0) << uploaded.err;
    expectNoCode(uploaded);
    const auto dataset = json::parse(support::readWholeFile(path));
    const auto summary = json::parse(uploaded.out);
    // No variable in core::secretVariables may appear in the dataset's values. The access code
    // must be named in not_read instead, with the reason given in both the JSON summary and the
    // text output.
    for (const auto& name : core::secretVariables) {
        EXPECT_FALSE(dataset["values"].contains(std::string(name))) << name;
    }
    const auto accessCode = std::string(core::accessCodeVariable);
    EXPECT_NE(std::find(dataset["not_read"].begin(), dataset["not_read"].end(), accessCode), dataset["not_read"].end())
        << dataset["not_read"];
    EXPECT_EQ(summary["not_read"][accessCode], "the access code and its copies are never stored");
    const auto text = support::runDdhost({"upload", "-o", path, "--device", device.url});
    EXPECT_TRUE(
        holds(text.out, "not in the dataset: " + accessCode + ", the access code and its copies are never stored\n"))
        << text.out;

    // The dataset of before is a copy with writtenCode put into every secret variable. The
    // download must skip each of them, show none, and leave heldCode in the state file.
    auto old = dataset;
    for (const auto& name : core::secretVariables) {
        old["values"][std::string(name)] = writtenCode;
    }
    const auto oldPath = device.files.write("old.json", old.dump());
    const auto downloaded = support::runDdhost({"download", oldPath, "--device", device.url, "--yes", "--json"});
    ASSERT_EQ(downloaded.status, 0) << downloaded.err;
    expectNoCode(downloaded);
    const auto report = json::parse(downloaded.out);
    for (const auto& name : core::secretVariables) {
        EXPECT_TRUE(report["skipped"].contains(std::string(name))) << name << "\n" << downloaded.out;
    }
    // Reading the code through ddhost must still succeed. The state file is then read directly,
    // because ddhost itself would show only ****.
    const auto held = support::runDdhost({"read", accessCode, "--device", device.url, "--json"});
    ASSERT_EQ(held.status, 0) << held.err;
    const auto state = json::parse(support::readWholeFile(device.state));
    EXPECT_EQ(state["values"][accessCode], heldCode) << "the device keeps its own code";
}

}  // namespace
