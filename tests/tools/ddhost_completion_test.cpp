// `ddhost completion bash` run by bash as completion runs it: the words so far
// in COMP_WORDS, the script's function called, what it offers in COMPREPLY.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/ddhost.hpp"
#include "support/paths.hpp"
#include "support/scratch.hpp"

namespace {

// What bash offers after `words` (the word being completed last), with the script sourced.
std::string completed(const support::ScratchDirectory& files, const std::string& script, const std::string& words,
                      int current) {
    const auto driver = files.write("driver.sh", "source '" + script + "'\nCOMP_WORDS=(" + words +
                                                     ")\nCOMP_CWORD=" + std::to_string(current) +
                                                     "\n_ddhost\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n");
    std::string offered;
    FILE* bash = popen(("bash --norc '" + driver + "'").c_str(), "r");
    if (bash == nullptr) {
        ADD_FAILURE() << "cannot start bash";
        return offered;
    }
    std::array<char, 4096> chunk{};
    while (const auto read = std::fread(chunk.data(), 1, chunk.size(), bash)) {
        offered.append(chunk.data(), read);
    }
    EXPECT_EQ(pclose(bash), 0) << offered;
    return offered;
}

TEST(DdhostCompletion, TheBashScriptCompletesCommandsOptionsAndTheDescriptionsNames) {
    const support::ScratchDirectory files;
    const auto generated = support::runDdhost({"completion", "bash"});
    ASSERT_EQ(generated.status, 0) << generated.err;
    const auto script = files.write("ddhost.bash", generated.out);
    const struct {
        const char* words;
        int current;
        std::string offered;
    } cases[] = {
        {"ddhost wri", 1, "write\n"},
        {"ddhost read manu_meas_value_m", 2, "manu_meas_value_main\n"},
        {"ddhost read --lang de manu_meas_value_t", 4, "manu_meas_value_temperature\n"},
        {"ddhost --component lib.so read manu_meas_value_m", 4, "manu_meas_value_main\n"},
        {"ddhost read --lan", 2, "--lang\n"},
        {"ddhost write descr", 2, "descriptor=\n"},
        {"ddhost run meth_manu_mode_O", 2, "meth_manu_mode_ORP_mV\nmeth_manu_mode_ORP_proc\n"},
        {"ddhost menu device_d", 2, "device_data\n"},
        // The methods the host runs itself are no names a user types.
        {"ddhost run __", 2, "\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.words);
        EXPECT_EQ(completed(files, script, test.words, test.current), test.offered);
    }
}

// The build puts the script where bash-completion looks for it, beside the program's folder.
TEST(DdhostCompletion, TheBuildPlacesTheScript) {
    const auto placed = std::filesystem::path(support::ddhostPath).parent_path().parent_path() / "share" /
                        "bash-completion" / "completions" / "ddhost";
    EXPECT_EQ(support::readWholeFile(placed.string()), support::runDdhost({"completion", "bash"}).out);
}

}  // namespace
