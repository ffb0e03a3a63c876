// The terminal dialog: prompts in English with "%0" filled in, numbered
// option lists, number input with retries, and "q" or end of input cancelling.
#include "console/terminal_dialog.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "refhost/method_run_support.hpp"

namespace {

using host::Ids;

// Each test calls start() for its input, and a test may call it several times. Every call builds a
// new dialog and a new run over the same loaded device and the same output stream, so the output
// accumulates across calls within one test.
class TerminalDialogTest : public ::testing::Test {
protected:
    // A run whose dialog reads `input`; delays are noted instead of waited.
    std::shared_ptr<refhost::MethodContext> start(const std::string& input) {
        // clear() resets the end-of-input and failure flags that an earlier input left behind.
        // Without it, a second start() in the same test would read nothing.
        in.clear();
        in.str(input);
        // The delay callback only records its seconds in `waited`, so Delay() returns at once and
        // the test can check what it was asked to wait.
        dialog = std::make_unique<refhost::TerminalDialog>(loaded.session, in, out,
                                                           [this](std::int32_t seconds) { waited.push_back(seconds); });
        run = std::make_shared<refhost::MethodRun>(loaded.session, *dialog, device);
        return run->newContext("loop_test");
    }

    support::LoadedDevice loaded;
    std::istringstream in;
    std::ostringstream out;
    std::vector<std::int32_t> waited;
    refhost::NoDevice device;
    std::unique_ptr<refhost::TerminalDialog> dialog;
    std::shared_ptr<refhost::MethodRun> run;
};

// The input "0", "four" and "4" are each rejected, as out of range, not a number and out of range,
// and "3" is accepted. The call returns 2, so the returned choice counts from zero while the list
// shown counts from one.
TEST_F(TerminalDialogTest, OptionsAreNumberedFromOneAndAWrongChoiceIsAskedAgain) {
    const auto context = start("0\nfour\n4\n3\n");
    EXPECT_EQ(
        context->SelectFromList("Choose analog output level|de|Wert wählen", Ids{}, "4mA;20mA;Other|fr|4mA;20mA;Autre"),
        2);
    EXPECT_FALSE(context->IsAborted());
    EXPECT_EQ(out.str(),
              "Choose analog output level\n  1) 4mA\n  2) 20mA\n  3) Other\n"
              "Choose 1-3 (q: cancel): Please enter a whole number from 1 to 3.\n"
              "Choose 1-3 (q: cancel): Please enter a whole number from 1 to 3.\n"
              "Choose 1-3 (q: cancel): Please enter a whole number from 1 to 3.\n"
              "Choose 1-3 (q: cancel): ");
}

// "q" and an empty input, where end of input comes at once, both abort the run. An empty line only
// acknowledges the prompt.
TEST_F(TerminalDialogTest, QOrTheEndOfInputCancelsAndAbortsTheRun) {
    for (const char* input : {"q\n", ""}) {
        SCOPED_TRACE(input);
        const auto context = start(input);
        context->Acknowledge("Perform master reset ?", Ids{});
        EXPECT_TRUE(context->IsAborted());
    }
    const auto context = start("\n");
    context->Acknowledge("Perform master reset ?", Ids{});
    EXPECT_FALSE(context->IsAborted());
}

TEST_F(TerminalDialogTest, NumbersAreReadIntoTheLocal) {
    // "3.5" is rejected as not a whole number, and the retry with 37 fills `code`.
    const auto context = start("3.5\n37\n");
    std::int32_t code = 0;
    EXPECT_EQ(context->GetLocalVarValue("Please enter device access code!|de|Bitte Zugangscode eingeben!", Ids{}, code),
              0);
    EXPECT_EQ(code, 37);
    EXPECT_NE(out.str().find("Please enter device access code!\n"), std::string::npos);
    // Only the English part before "|de|" is printed.
    EXPECT_EQ(out.str().find("Bitte"), std::string::npos);
}

TEST_F(TerminalDialogTest, PromptsShowTheValueOfTheVariableNamedByTheIds) {
    const auto context = start("\n");
    context->AssignFloat("meas_analog_value", 12.0F);
    host::IdsArray ids{context->VarId("meas_analog_value")};
    context->Acknowledge("Fld dev output is fixed at %0 mA|de|Ausgang Feldgerät fest auf %0 mA", Ids{&ids});
    // rfind with position 0 checks that the output starts with the filled-in prompt. The float
    // 12.0F is shown as "12.0".
    EXPECT_EQ(out.str().rfind("Fld dev output is fixed at 12.0 mA\n", 0), 0U) << out.str();
}

TEST_F(TerminalDialogTest, DelaysWaitTheirSecondsAndDeviceValuesAreAssigned) {
    const auto context = start("2\n");
    context->Delay(15, "Reset in progress.|de|Bitte warten", Ids{});
    EXPECT_EQ(waited, std::vector<std::int32_t>{15});
    EXPECT_EQ(context->GetDevVarValue("Output|de|Ausgang", Ids{}, "manu_mode"), 0);
    // The "2" typed at the "New value" prompt ends up as manu_mode in the run's values.
    EXPECT_EQ(run->values(), nlohmann::ordered_json::parse(R"({"manu_mode": 2})"));
    EXPECT_EQ(out.str().rfind("Reset in progress. (15 s)\nOutput\nmanu_mode has no value\nNew value (q: cancel): ", 0),
              0U)
        << out.str();
}

}  // namespace
