// The universal and common-practice variables, the HART code tables, the
// entries copied at request time and the index values of INDEX variables.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/identity.hpp"
#include "refhost/objects.hpp"
#include "support/device.hpp"
#include "variables/recording_kernel.hpp"

namespace {

using Entries = std::vector<std::pair<std::int32_t, std::string>>;

// The fixture keeps only the last described object in object; type() and entries() read that one,
// so each check must follow the matching describe call.
class UniversalRows : public ::testing::Test {
protected:
    // kernel lets a test route the lookups through another IKernel such as a RecordingKernel; by
    // default the session's kernel is used.
    const refhost::Variable& describe(const std::string& name, host::IKernel* kernel = nullptr) {
        // object is replaced before describing, so after a throwing call it holds the partly
        // written object, which the unresolvable-source test inspects.
        object = device.session.model.Objects().newVariable();
        device.dataModel().ComputeVarAttrs(kernel != nullptr ? *kernel : device.session.kernel, device.session.model,
                                           name, object);
        return dynamic_cast<const refhost::Variable&>(*object);
    }
    const refhost::VariableType& type() const {
        return dynamic_cast<const refhost::VariableType&>(*dynamic_cast<const refhost::Variable&>(*object).type);
    }
    // Entry values paired with descriptions, in stored order; an unwritten description shows as
    // "?".
    Entries entries() const {
        Entries result;
        for (const auto& [value, entry] : type().enums) {
            result.emplace_back(value, dynamic_cast<const refhost::EnumValue&>(*entry).description.value_or("?"));
        }
        return result;
    }
    // Describes the variable, replacing object, and returns the description for value, or "<no
    // entry>" when there is none.
    std::string entry(const std::string& variable, std::int32_t value) {
        describe(variable);
        for (const auto& [v, description] : entries()) {
            if (v == value) {
                return description;
            }
        }
        return "<no entry>";
    }

    support::LoadedDevice device;
    host::Ref<host::IDDVariable> object;
};

TEST_F(UniversalRows, CodeTablesHoldTheHartCommonTables) {
    struct Table {
        const char* name;
        std::size_t count;
        std::int32_t first;
        std::int32_t last;
    };
    for (const auto& t : {Table{"units_code", 132, 1, 253}, Table{"material_code", 33, 0, 253},
                          Table{"company_identification_code", 79, 1, 253}}) {
        SCOPED_TRACE(t.name);
        describe(t.name);
        const auto all = entries();
        ASSERT_EQ(all.size(), t.count);
        EXPECT_EQ(all.front().first, t.first);
        EXPECT_EQ(all.back().first, t.last);
        // is_sorted compares value first, so the entry values must not descend anywhere in the
        // table.
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
        EXPECT_EQ(type().defaultValue, 253);
    }
    EXPECT_EQ(entry("company_identification_code", core::manufacturerCode), "Tellmann & Rovik");
    EXPECT_EQ(entry("material_code", 30), "Hast-C276");
    EXPECT_EQ(entry("units_code", 32), "degC|fr|degC|de|degC|kt|.b.degC.e.");
    // The unit variable and units_code code 36 must give identical text, which starts with "mV|".
    const auto unitMv = entry("unit_mV", 36);
    EXPECT_EQ(entry("units_code", 36), unitMv);
    EXPECT_EQ(unitMv.substr(0, 3), "mV|");
}

TEST_F(UniversalRows, UnitHelpsNameTheUnitBelowTheReservedCodes) {
    describe("units_code");
    for (const auto& [value, entryRef] : type().enums) {
        const auto& e = dynamic_cast<const refhost::EnumValue&>(*entryRef);
        // From 250 up the help must be written and empty; below 250 it must read non-empty, and an
        // unwritten help, shown as "?", would also pass there.
        EXPECT_EQ(e.help.value_or("?").empty(), value >= 250) << value;
    }
    EXPECT_EQ(dynamic_cast<const refhost::EnumValue&>(*type().get_EnumValue(32)).help, "Degrees Celsius");
}

TEST_F(UniversalRows, EntriesAsTheCatalogueListsThem) {
    const std::string bell = "Bell 202 current|fr|Bell 202 courant|de|Bell 202 Strom|kt|.b.Bell 202 .e.dennryuu";
    // Entries must match in value, description and order; meas_value_units lists 59, 36, 57
    // unsorted, and physical_signaling_code skips 3.
    const std::vector<std::pair<const char*, Entries>> cases{
        {"physical_signaling_code", {{0, bell}, {1, bell}, {2, bell}, {4, bell}, {5, bell}, {6, bell}, {7, bell}}},
        {"manufacturer_id", {{core::manufacturerCode, "Tellmann & Rovik|kt|.b.Tellmann & Rovik.e."}}},
        {"device_type", {{core::deviceTypeCode, "Dururodi ZUZ2X3"}}},
        {"meas_value_units", {{59, "pH|kt|.b.pH.e."}, {36, "mV|kt|.b.mV.e."}, {57, "%|kt|.b.%.e."}}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        describe(name);
        EXPECT_EQ(entries(), expected);
    }
    describe("manufacturer_id");
    EXPECT_EQ(type().defaultValue, core::manufacturerCode);
    describe("device_type");
    EXPECT_EQ(type().defaultValue, core::deviceTypeCode);
}

TEST_F(UniversalRows, RevisionsAndPreamblesWriteOnlyOneLimit) {
    struct Limits {
        const char* name;
        std::optional<host::Variant> min;
        std::optional<host::Variant> max;
    };
    for (const auto& l : {Limits{"universal_revision", std::nullopt, std::int16_t{253}},
                          Limits{"transmitter_revision", std::nullopt, std::int16_t{253}},
                          Limits{"software_revision", std::nullopt, std::int16_t{253}},
                          Limits{"response_preambles", std::int16_t{3}, std::nullopt},
                          Limits{"final_assembly_number", std::nullopt, std::int32_t{16777215}}}) {
        SCOPED_TRACE(l.name);
        describe(l.name);
        // Looks up limit 0 and gives std::nullopt when absent, so each row shows which side is
        // written: the revisions write only a maximum, response_preambles only a minimum.
        const auto limit = [](const std::map<std::int32_t, host::Variant>& limits) {
            const auto it = limits.find(0);
            return it == limits.end() ? std::optional<host::Variant>() : it->second;
        };
        EXPECT_EQ(limit(type().minValues), l.min);
        EXPECT_EQ(limit(type().maxValues), l.max);
        // Every row also carries a scaling factor of 1 as std::int16_t and numeric mode 0.
        EXPECT_EQ(type().scalingFactor, host::Variant(std::int16_t{1}));
        EXPECT_EQ(type().numericMode, 0);
    }
}

TEST_F(UniversalRows, BitEntriesCarryTheirStatusAndOutputClasses) {
    describe("device_status");
    ASSERT_EQ(type().bitEnums.size(), 8U);
    // The lambda's deduced return type drops the reference, so each call yields a copy; the const
    // references below keep those copies alive.
    const auto bit = [&](std::size_t i) {
        return dynamic_cast<const refhost::BitEnumValue&>(*type().bitEnums[i].second);
    };
    const auto& fixed = bit(3);  // 0x08: analog output in fixed mode
    const auto& status = dynamic_cast<const refhost::StatusClassSet&>(*fixed.statusClass);
    // This bit writes no status flags of its own, only one analog output class marked manual and
    // not bad.
    EXPECT_TRUE(status.flags.empty());
    const auto& outputs = dynamic_cast<const refhost::OutputClassList&>(*status.outputClasses).entries;
    ASSERT_EQ(outputs.size(), 1U);
    const auto& output = dynamic_cast<const refhost::OutputClass&>(*outputs[0]);
    EXPECT_EQ(output.kind, host::outputAnalog);
    EXPECT_EQ(output.flags.at(host::outputManual), host::True);
    EXPECT_EQ(output.flags.at(host::outputBad), host::False);
    const auto& changed = dynamic_cast<const refhost::StatusClassSet&>(*bit(6).statusClass);  // 0x40
    // Bit 6 writes exactly two status flags, an empty help and no actions object.
    EXPECT_EQ(changed.flags, (std::map<std::int32_t, host::Bool>{{5, host::True}, {15, host::True}}));
    EXPECT_EQ(bit(6).help, "");
    EXPECT_EQ(bit(6).actions, nullptr);
}

TEST_F(UniversalRows, CopiedEntriesReadTheSourceAtRequestTime) {
    // write_protect takes its six entries from write_protect_code, the source hidden in the next
    // test.
    describe("write_protect");
    EXPECT_EQ(entries().size(), 6U);
    EXPECT_EQ(entries().front(), (std::pair<std::int32_t, std::string>{0, "No|fr|Non|de|Nein|kt|iie"}));

    // The host changes the source's entry; the next request copies the new text.
    auto& source = device.session.variable("write_protect_code");
    // The host edits entry 1 of the source directly; the change must appear on the next
    // description, so no copy of the text is kept between requests.
    source.type->get_EnumValue(1)->put_Description("Yes, changed");
    describe("write_protect");
    EXPECT_EQ(entries()[1], (std::pair<std::int32_t, std::string>{1, "Yes, changed"}));

    describe("private_label_distributor");
    // 79 entries, the same count as company_identification_code, its source below.
    EXPECT_EQ(entries().size(), 79U);
    describe("burst_mode_select");
    EXPECT_EQ(entries(), (Entries{{0, "Off|fr|Arrêt|de|Aus|kt|ofu"}, {1, "On|fr|Marche|de|Ein|kt|onn"}}));
    describe("meas_sensor_units");
    EXPECT_EQ(entries(), (Entries{{250, "Not used|fr|Non utilisé|de|Nicht benutzt|kt|misiyou"}}));
    describe("device_flags");
    ASSERT_EQ(type().bitEnums.size(), 3U);
    const auto& flag = dynamic_cast<const refhost::BitEnumValue&>(*type().bitEnums[2].second);
    EXPECT_EQ(flag.value, 4);
    EXPECT_EQ(flag.description,
              "Protocol bridge dev|fr|App passerelle protocole|de|Protokollbrückengerät|kt|purotokoru "
              "buriltuzi debaisu");
    // The status class is written, but as null, which is not the same as never writing it.
    EXPECT_TRUE(flag.statusClassWritten && flag.statusClass == nullptr);
}

TEST_F(UniversalRows, AnUnresolvableSourceFailsTheRequestWithoutAReport) {
    for (const auto& [variable, source] :
         std::vector<std::pair<std::string, std::string>>{{"private_label_distributor", "company_identification_code"},
                                                          {"write_protect", "write_protect_code"},
                                                          {"burst_mode_select", "burst_mode_control_code"},
                                                          {"meas_sensor_units", "units_code"},
                                                          {"device_flags", "flag_assignment"}}) {
        SCOPED_TRACE(variable);
        // A fresh RecordingKernel per case hides just that variable's source.
        support::RecordingKernel kernel(device.session.kernel);
        kernel.hidden.insert(source);
        // The request fails with host::Failure rather than producing a description without
        // entries.
        EXPECT_THROW(describe(variable, &kernel), host::Failure);
        const auto& partial = dynamic_cast<const refhost::Variable&>(*object);
        EXPECT_TRUE(partial.label.has_value());  // written before the entries stay written
        // Neither plain nor bit entries are written when the source does not resolve.
        EXPECT_TRUE(type().enums.empty() && type().bitEnums.empty());
    }
    // No report reaches the model for any of the five failures.
    EXPECT_TRUE(device.session.model.reports().empty());
}

TEST_F(UniversalRows, IndexValuesAreTheElementIndexesOfTheArrayNow) {
    // Builds an element list through the host object factory and stores it on the array the
    // session kernel resolves, as a host would update it.
    const auto setElements = [&](const std::string& array, std::vector<std::int16_t> indexes) {
        auto& objects = device.session.model.Objects();
        auto list = objects.newElementList();
        for (const auto index : indexes) {
            auto element = objects.newElement();
            element->put_Index(index);
            list->Add(element, host::positionAppend, 0);
        }
        auto ref = objects.newItemRef();
        ref->SetRef(array, host::kindItemArray);
        device.session.kernel.ItemArray(ref)->put_Elements(list);
    };
    // Copies the index values written on the type as Variants.
    const auto indexValues = [&] {
        std::vector<host::Variant> values;
        const auto& list = dynamic_cast<const refhost::IndexValueList&>(*type().indexValues);
        values = list.entries;
        return values;
    };
    setElements("variable_array_2_lin", {1, 2, 3});
    describe("variable_array_index_2_lin");
    EXPECT_EQ(type().typeCode, host::typeIndex);
    EXPECT_EQ(type().size, 1);
    // The values equal the element indexes at request time, as std::int16_t.
    EXPECT_EQ(indexValues(), (std::vector<host::Variant>{std::int16_t{1}, std::int16_t{2}, std::int16_t{3}}));
    setElements("variable_array_2_lin", {});
    describe("variable_array_index_2_lin");
    // An array with no elements gives an empty list, not a failure.
    EXPECT_TRUE(indexValues().empty());

    support::RecordingKernel kernel(device.session.kernel);
    kernel.hidden.insert("variable_array_2_lin");
    // A hidden array, unlike an empty one, makes the request throw, again without a report.
    EXPECT_THROW(describe("variable_array_index_2_lin", &kernel), host::Failure);
    EXPECT_TRUE(device.session.model.reports().empty());
}

}  // namespace
