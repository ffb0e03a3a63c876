// A user's value is checked against its variable's type and size when it is
// given, and a typed text is read by the type, not by its look.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "refhost/bad_input.hpp"
#include "refhost/describe.hpp"
#include "support/device.hpp"

namespace {

using nlohmann::json;

// Each test gets a freshly loaded device, so values applied in one test cannot change what another
// test reads.
class UserValues : public testing::Test {
protected:
    // The conversion takes the named variable's own description, so its type, size and enumeration
    // decide the result. The name is passed separately for the error text.
    host::Variant convert(const std::string& name, const refhost::UserValue& value) {
        return refhost::toVariant(device.session.variable(name), name, value);
    }

    support::LoadedDevice device;
};

// Each row gives an input and the Variant it must turn into, and the target variable's type
// decides the result. For example, "2" becomes int 2 for manu_mode, but "5" stays text for tag.
// The value 2147483648 is one past the int32 range, yet it fits the float variable whether given
// as an unsigned JSON number, a double or text.
TEST_F(UserValues, FittingValuesAreHeldByTheirType) {
    const struct {
        const char* variable;
        refhost::UserValue value;
        host::Variant held;
    } cases[] = {
        {"manu_mode", json(2), std::int32_t{2}},
        {"manu_mode", std::string("2"), std::int32_t{2}},
        {"manu_damping_measure_value", json(255), std::int32_t{255}},
        {"tag", std::string("5"), std::string("5")},  // digits are a text for a text variable
        {"tag", json("8 chars."), std::string("8 chars.")},
        {"manu_meas_value_main", json(2147483648U), 2147483648.0F},
        {"manu_meas_value_main", json(2147483648.0), 2147483648.0F},
        {"manu_meas_value_main", std::string("2147483648"), 2147483648.0F},
        {"manu_meas_value_main", std::string("-1.5e3"), -1500.0F},
        // An enumerated variable takes an entry's text in any of the languages, in any case, as a text
        // typed or in a file, as write does.
        {"manu_connect_type", std::string("Unsymmetrical"), std::int32_t{1}},
        {"manu_connect_type", std::string("symmetrical"), std::int32_t{0}},
        {"manu_connect_type", json("UNSYMMETRISCH"), std::int32_t{1}},
        {"manu_connect_type", std::string("1"), std::int32_t{1}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.variable);
        // The row is traced by variable name, because several rows share a name and a failure must
        // point at one of them.
        EXPECT_EQ(convert(test.variable, test.value), test.held);
    }
}

// Each row is a value the variable must refuse, with the message tail expected after "value of
// <name> ". A number is echoed as given, such as 18446744073709551615 or 1.5, and 1e39 appears in
// JSON form as 1e+39. A text is quoted. A 102400-character tag is reported by its length, not
// echoed.
TEST_F(UserValues, ValuesOutsideTheTypeAreRefusedNamingTheVariable) {
    const std::string float32 = "a number that a FLOAT can hold";
    const struct {
        const char* variable;
        refhost::UserValue value;
        std::string error;
    } cases[] = {
        {"manu_mode", json(18446744073709551615U), "must be an integer from 0 to 255, not 18446744073709551615"},
        {"manu_mode", json(-1), "must be an integer from 0 to 255, not -1"},
        {"manu_mode", json(300), "must be an integer from 0 to 255, not 300"},
        {"manu_mode", json(1.5), "must be an integer from 0 to 255, not 1.5"},
        {"manu_mode", json("PHX"), "must be one of 0 (pH), 1 (ORP mV), 2 (ORP %), not \"PHX\""},
        {"manu_mode", std::string("1e400"), "must be one of 0 (pH), 1 (ORP mV), 2 (ORP %), not \"1e400\""},
        {"manu_mode", std::string("18446744073709551616"),
         "must be one of 0 (pH), 1 (ORP mV), 2 (ORP %), not \"18446744073709551616\""},
        {"manu_mode", std::string(" 1"), "must be one of 0 (pH), 1 (ORP mV), 2 (ORP %), not \" 1\""},
        {"manu_damping_measure_value", json(1000000000), "must be an integer from 0 to 255, not 1000000000"},
        {"manu_meas_value_main", json(1e39), "must be " + float32 + ", not 1e+39"},
        {"manu_meas_value_main", std::string("1e39"), "must be " + float32 + ", not \"1e39\""},
        {"manu_meas_value_main", std::string("nan"), "must be " + float32 + ", not \"nan\""},
        {"manu_meas_value_main", json::array({1}), "must be " + float32 + ", not a JSON array"},
        {"tag", json(std::string(102400, 'A')),
         "must be a text of at most 8 characters, not a text of 102400 characters"},
        {"tag", std::string("123456789"), "must be a text of at most 8 characters, not a text of 9 characters"},
        {"tag", json(5), "must be a text of at most 8 characters, not 5"},
        {"manu_connect_type", std::string("symmetric"),
         "must be one of 0 (Symmetrical), 1 (Unsymmetrical), not \"symmetric\""},
        {"manu_connect_type", json("Wiring"), "must be one of 0 (Symmetrical), 1 (Unsymmetrical), not \"Wiring\""},
    };
    // Conversion must throw refhost::BadInput. Reaching ADD_FAILURE means the value was accepted
    // without error.
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.variable) + " " + test.error);
        try {
            (void)convert(test.variable, test.value);
            ADD_FAILURE() << "accepted";
        } catch (const refhost::BadInput& error) {
            // The whole message must match exactly: the prefix naming the variable followed by the
            // row's tail.
            EXPECT_EQ(error.what(), "value of " + std::string(test.variable) + " " + test.error);
        }
    }
}

TEST_F(UserValues, MessagesNameTheSourceAndShowHiddenCharacters) {
    // The lambda turns each applyValues call into one string: the BadInput message, or "accepted"
    // when nothing is thrown. This lets each expectation compare plain strings.
    const auto refused = [&](const refhost::Values& values) {
        try {
            refhost::applyValues(device.session, values);
        } catch (const refhost::BadInput& error) {
            return std::string(error.what());
        }
        return std::string("accepted");
    };
    // Each value carries its source, a file name or an option. The message starts with that source
    // and a colon.
    EXPECT_EQ(refused({{"manu_mode", {json(300), "values.json"}}}),
              "values.json: value of manu_mode must be an integer from 0 to 255, not 300");
    EXPECT_EQ(refused({{std::string("manu_mode\0x", 11), {json(1), "--set"}}}),
              "--set: unknown variable: \"manu_mode\\u0000x\"");
    // A name that is not known but is close to a known one gets a suggestion. Here, two swapped
    // letters in manu_mode are enough to trigger it.
    EXPECT_EQ(refused({{"manu_mdoe", {json(1), "--set"}}}),
              "--set: unknown variable: manu_mdoe; did you mean manu_mode?");
}

// "TAG" reaches tag despite its case, and "Wiring" reaches manu_connect_type by its label. Both
// assignments are made in one applyValues call.
TEST_F(UserValues, NamesAreTakenInAnyCaseAndByLabel) {
    refhost::applyValues(device.session, {{"TAG", {json("CASE"), "--set"}}, {"Wiring", {json(0), "--set"}}});
    EXPECT_EQ(device.session.variable("tag").value, host::Variant(std::string("CASE")));
    EXPECT_EQ(device.session.variable("manu_connect_type").value, host::Variant(std::int32_t{0}));
}

}  // namespace
