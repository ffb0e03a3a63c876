/*
 * Checks that core::parseAccessCode accepts only text of exactly the requested number of decimal
 * digits and leaves its output untouched otherwise, and that core::accessCodes follows
 * DD_UNLOCK_CODE and DD_LOCK_CODE from one call to the next, falling back to 37 and 4711 when they
 * are unset, and throws a runtime_error that names the variable but not its value when an override
 * is malformed.
 */
#include "access/access_codes.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Leading zeros count as digits, so "07" with 2 digits gives 7; a sign, a space, a decimal point,
// or one digit too many or too few is rejected.
TEST(AccessCodes, OverridesMustHaveExactlyTheirDigits) {
    struct Case {
        const char* text;
        int digits;
        bool valid;
        std::int32_t code;
    };
    const Case cases[] = {
        {"42", 2, true, 42},  {"07", 2, true, 7},   {"1234", 4, true, 1234}, {"0000", 4, true, 0},
        {"4", 2, false, 0},   {"123", 2, false, 0}, {"4a", 2, false, 0},     {"", 2, false, 0},
        {" 42", 2, false, 0}, {"-4", 2, false, 0},  {"12345", 4, false, 0},  {"12.4", 4, false, 0},
    };
    for (const auto& c : cases) {
        // Seeded with -1, which no accepted case produces, so a rejected parse that still wrote to
        // the output would show here.
        std::int32_t code = -1;
        EXPECT_EQ(core::parseAccessCode(c.text, c.digits, code), c.valid) << '"' << c.text << '"';
        if (c.valid) {
            EXPECT_EQ(code, c.code) << c.text;
        } else {
            EXPECT_EQ(code, -1) << "a rejected text leaves the code alone: " << c.text;
        }
    }
}

// Sets an environment variable for the life of the guard.
class EnvironmentSetting {
public:
    // The third argument 1 overwrites an existing value. Only the name pointer is stored, so the
    // name must outlive the guard, as the string literals here do.
    EnvironmentSetting(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    // Copying is deleted so that two guards never unset the same variable.
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;
    // Unsets rather than restoring any earlier value, so a variable that was set before the guard
    // is gone afterwards.
    ~EnvironmentSetting() { unsetenv(name_); }

private:
    const char* name_;
};

TEST(AccessCodes, DefaultsAndOverrides) {
    EXPECT_EQ(core::accessCodes().unlock, 37);
    EXPECT_EQ(core::accessCodes().lock, 4711);
    {
        const EnvironmentSetting unlock("DD_UNLOCK_CODE", "58");
        const EnvironmentSetting lock("DD_LOCK_CODE", "9090");
        EXPECT_EQ(core::accessCodes().unlock, 58);
        EXPECT_EQ(core::accessCodes().lock, 9090);
    }
    // With both guards out of scope the default comes back, so accessCodes must read the
    // environment again rather than keep the override.
    EXPECT_EQ(core::accessCodes().unlock, 37);
}

TEST(AccessCodes, MalformedOverrideIsAnErrorThatDoesNotShowTheValue) {
    for (const auto* setting : {"DD_UNLOCK_CODE", "DD_LOCK_CODE"}) {
        // The text has a non-digit and more digits than either code allows. The digit run is then
        // searched for in the message to make sure it does not appear.
        const EnvironmentSetting malformed(setting, "98765x");
        try {
            (void)core::accessCodes();
            // Reached only when no exception is thrown. An exception of any other type escapes the
            // loop and fails the test.
            ADD_FAILURE() << setting << " was accepted";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(setting), std::string::npos) << message;
            EXPECT_EQ(message.find("98765"), std::string::npos) << "the message shows the code: " << message;
        }
    }
}

}  // namespace
