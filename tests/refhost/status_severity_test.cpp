// The status bits by category: the table against the description's own
// entries, and the decoding of set bits into the description's texts.
#include "refhost/status_severity.hpp"

#include <gtest/gtest.h>

#include "refhost/display.hpp"
#include "refhost/objects.hpp"
#include "support/device.hpp"

namespace {

// Each status variable the table covers is bit-enumerated in the description with exactly the bits
// the table has: a bit the description adds would otherwise fall to "failure" unseen.
TEST(StatusSeverity, TheTableHasARowForEveryBitTheDescriptionDescribes) {
    support::LoadedDevice host;
    ASSERT_EQ(refhost::statusVariables().size(), 5U);
    for (const auto name : refhost::statusVariables()) {
        const auto described = host.session.describeVariable(std::string(name));
        const auto* type = dynamic_cast<const refhost::VariableType*>(described->type.get());
        ASSERT_NE(type, nullptr) << name;
        std::uint32_t masks = 0;
        for (const auto& [mask, entry] : type->bitEnums) {
            masks |= static_cast<std::uint32_t>(mask);
            EXPECT_FALSE(refhost::bitEntryText(*described, mask, "en").empty()) << name << " bit " << mask;
        }
        EXPECT_EQ(masks, 0xFFU) << name << ": the table has a row for each of the eight bits";
    }
}

TEST(StatusSeverity, SetBitsAreDecodedInTheLanguageHighestFirstWithTheirCategory) {
    support::LoadedDevice host;
    const auto bits = refhost::setStatusBits(
        host.session, {{"device_status", 0x48}, {"xmtr_specific_status_0", 0x00}, {"xmtr_specific_status_3", 0xC1}},
        "de");
    struct Expected {
        const char* variable;
        std::uint8_t mask;
        refhost::Severity severity;
    };
    const std::vector<Expected> expected{
        {"device_status", 0x40, refhost::Severity::information},
        {"device_status", 0x08, refhost::Severity::checkFunction},
        {"xmtr_specific_status_3", 0x80, refhost::Severity::checkFunction},
        {"xmtr_specific_status_3", 0x40, refhost::Severity::checkFunction},
        {"xmtr_specific_status_3", 0x01, refhost::Severity::outOfSpecification},
    };
    ASSERT_EQ(bits.size(), expected.size());
    for (std::size_t i = 0; i < bits.size(); ++i) {
        EXPECT_EQ(bits[i].variable, expected[i].variable) << i;
        EXPECT_EQ(bits[i].mask, expected[i].mask) << i;
        EXPECT_EQ(bits[i].severity, expected[i].severity) << i;
    }
    EXPECT_EQ(bits[3].text, "Stromsimulation aktiv");
    EXPECT_EQ(bits[2].text, "Servicefunktion ja");
}

// A bit of a variable the table does not cover is a failure, and one without an entry shows its mask.
TEST(StatusSeverity, AnUnknownBitIsAFailureNamedByItsMask) {
    support::LoadedDevice host;
    EXPECT_EQ(refhost::severityOf("another_status", 0x01), refhost::Severity::failure);
    const auto bits = refhost::setStatusBits(host.session, {{"tag", 0x04}}, "en");
    ASSERT_EQ(bits.size(), 1U);
    EXPECT_EQ(bits[0].severity, refhost::Severity::failure);
    EXPECT_EQ(bits[0].text, "bit 0x04 of Tag");
}

}  // namespace
