// A name as a person types it: any case, a label in any language where it is
// one item's alone, a list where it is not, and close names on a miss.
#include "refhost/names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refhost/bad_input.hpp"
#include "support/device.hpp"

namespace {

// Two items share a label in German only; one name differs from another in case only.
const std::vector<refhost::NamedItem> items{
    {"manu_connect_type", "Wiring|de|Verdrahtung"},
    {"manu_relay_function", "Rel.func.|de|Relais|fr|Fonction relais"},
    {"manu_relay_delay", "Rel.delay|de|Relais"},
    {"meth_mode_pH", "pH"},
    {"meth_mode_PH", ""},
    {"tag", "Tag"},
};

std::string resolved(const std::string& typed) {
    try {
        return refhost::resolveName(items, typed, "variable");
    } catch (const refhost::BadInput& error) {
        return std::string("refused: ") + error.what();
    }
}

TEST(Names, ResolveByNameInAnyCaseAndByLabelInAnyLanguage) {
    const struct {
        const char* typed;
        std::string expected;
    } cases[] = {
        {"manu_connect_type", "manu_connect_type"},
        {"MANU_Connect_Type", "manu_connect_type"},
        {"wiring", "manu_connect_type"},
        {"Verdrahtung", "manu_connect_type"},
        {"fonction RELAIS", "manu_relay_function"},
        // A name exactly as registered wins over one that differs in case only.
        {"meth_mode_PH", "meth_mode_PH"},
        {"meth_mode_pH", "meth_mode_pH"},
        // A name in another case wins over a label.
        {"TAG", "tag"},
        {"meth_mode_ph",
         "refused: variable meth_mode_ph is ambiguous: it names meth_mode_pH (pH) and meth_mode_PH; "
         "give the name"},
        {"relais",
         "refused: variable relais is ambiguous: it names manu_relay_function (Rel.func.) and "
         "manu_relay_delay (Rel.delay); give the name"},
        {"manu_conect_type", "refused: unknown variable: manu_conect_type; did you mean manu_connect_type?"},
        {"relay", "refused: unknown variable: relay; did you mean manu_relay_delay or manu_relay_function?"},
        {"zzz", "refused: unknown variable: zzz"},
        {"", "refused: unknown variable: \"\""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        EXPECT_EQ(resolved(test.typed), test.expected);
    }
}

TEST(Names, DidYouMeanOffersFiveAndCountsTheRest) {
    std::vector<refhost::NamedItem> many;
    for (int i = 0; i < 8; ++i) {
        many.push_back({"relay_" + std::to_string(i), ""});
    }
    EXPECT_EQ(refhost::didYouMean(many, "relay"),
              "; did you mean relay_0, relay_1, relay_2, relay_3, relay_4 or 3 more?");
}

TEST(Names, TheSessionsMethodsMenusAndVariablesResolveByTheirLabels) {
    support::LoadedDevice device;
    EXPECT_EQ(refhost::resolveMethod(device.session, "Redox"), "meth_manu_mode_ORP_mV");
    EXPECT_EQ(refhost::resolveMethod(device.session, "METH_ACCESS_DEVICE"), "meth_access_device");
    EXPECT_EQ(refhost::resolveVariable(device.session, "Verdrahtung"), "manu_connect_type");
    try {
        static_cast<void>(refhost::resolveMenu(device.session, "setup 1"));
        ADD_FAILURE() << "an ambiguous label was taken";
    } catch (const refhost::BadInput& error) {
        EXPECT_EQ(std::string(error.what()),
                  "menu setup 1 is ambiguous: it names group_setup1_menu (Setup 1) and group_setup1_menu_offline "
                  "(Setup 1); give the name");
    }
}

TEST(Names, AnEntryTextTwoEntriesShareIsRefusedWithTheirNumbers) {
    refhost::VariableType type(nullptr, "Type");
    const auto entry = [](const std::string& text) {
        auto value = std::make_shared<refhost::EnumValue>();
        value->description = text;
        return value;
    };
    type.enums = {{0, entry("Off|de|Aus")}, {1, entry("On|de|An")}, {2, entry("on")}};
    EXPECT_EQ(refhost::entryValue(type, "aus"), 0);
    EXPECT_EQ(refhost::entryValue(type, "On"), 1);  // the exact text wins over another case
    EXPECT_EQ(refhost::entryValue(type, "Standby"), std::nullopt);
    EXPECT_THROW(static_cast<void>(refhost::entryValue(type, "ON")), refhost::BadInput);
}

}  // namespace
