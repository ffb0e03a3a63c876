// The shape of a command record as the catalogue writes it: wire fields,
// transactions, the response-code vocabulary, and the rows of the standard
// and the variable-array commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/inline_list.hpp"
#include "host/commands.hpp"

namespace commands {

// ---- path references and their source positions -----------------------------

// The definition files that path fields come from; their names open the error texts.
enum class Source : std::uint8_t { univ5, common7, device };

struct SourcePosition {
    Source source = Source::device;
    int line = 0;
    int column = 0;
};

constexpr SourcePosition univ5(int line, int column) { return {Source::univ5, line, column}; }
constexpr SourcePosition common7(int line, int column) { return {Source::common7, line, column}; }
constexpr SourcePosition device(int line, int column) { return {Source::device, line, column}; }

// The source name, ":", the line right-aligned in four characters, "," and the column in three.
std::string errorPrefix(const SourcePosition& at);

// ---- wire fields ------------------------------------------------------------

enum class FieldKind : std::uint8_t { constant, variable, path };

struct Field {
    FieldKind kind = FieldKind::constant;
    std::int16_t value = 0;    // constant
    std::string_view name;     // variable, or member of a path
    std::int32_t mask = 0;     // variable
    std::int16_t element = 0;  // path: element of dynamic_variables
    SourcePosition at;         // path: where the reference is written
    bool info = false;         // path: the INFO qualifier
};

constexpr Field constant(std::int16_t value) {
    Field field;
    field.value = value;
    return field;
}
constexpr Field var(std::string_view name, std::int32_t mask = 0) {
    Field field;
    field.kind = FieldKind::variable;
    field.name = name;
    field.mask = mask;
    return field;
}
// Member `member` of the collection at element `element` of dynamic_variables.
constexpr Field dynamic(std::int16_t element, std::string_view member, SourcePosition at) {
    Field field;
    field.kind = FieldKind::path;
    field.name = member;
    field.element = element;
    field.at = at;
    return field;
}
constexpr Field info(Field field) {
    field.info = true;
    return field;
}

// Wire fields in wire order; the longest list is the reply data of commands 0 and 11.
using Fields = core::InlineList<Field, 11>;

struct Transaction {
    std::int16_t number = 0;
    Fields request;
    Fields reply;  // the data after response_code and device_status, which open every reply
};

// ---- response codes ---------------------------------------------------------

// The classes of the DDL's RESPONSE_CODES as the host numbers them.
enum ResponseCodeType : std::int32_t {
    success = 0,
    firstWarning = 1,
    secondWarning = 2,
    dataEntryError = 3,
    modeError = 4,
    miscError = 6,
};

// Keys of the device's response-code vocabulary.
enum class Rc : std::uint8_t {
    R01,
    R02,
    R03,
    R04,
    R05,
    R06,
    R07,
    R08,
    R09,
    R10,
    R11,
    R12,
    R13,
    R14,
    R15,
    R16,
    R17,
    R18,
    R19,
    R20,
    R21,
};

struct ResponseCode {
    Rc key;
    std::int16_t code;
    ResponseCodeType type;
    std::string_view description;
};

// A command's response codes in ascending code order; command 35 lists the most.
using ResponseCodes = core::InlineList<Rc, 12>;

// ---- the command items ------------------------------------------------------

// Commands 0 to 109: one transaction, number 0.
struct StandardCommand {
    std::string_view name;
    std::int16_t number;
    host::CommandOperation operation;
    Fields request;
    Fields reply;
    ResponseCodes codes;
};

// How the write of a variable-array member differs from its read.
enum class Write : std::uint8_t {
    same,
    readOnly,  // command 145 has no such transaction
    unitDegC,  // command 145 sends and receives the constant 32 ("degC") as the unit byte
};

// One member of the device's variable array: transaction, page, index, value variable, unit item.
struct ArrayMember {
    std::int16_t transaction;
    std::uint8_t page;
    std::int16_t index;
    std::string_view value;
    std::string_view unit;
    Write write;
};

// Commands 144 (read) and 145 (write): one command item per group of pages.
struct ArrayCommand {
    std::string_view name;
    std::int16_t number;
    host::CommandOperation operation;
    std::span<const ArrayMember> members;
};

inline constexpr std::int16_t readMember = 144;
inline constexpr std::int16_t writeMember = 145;

std::span<const StandardCommand> standardCommands();
std::span<const ArrayCommand> arrayCommands();
ResponseCodes arrayCommandCodes(std::int16_t number);

}  // namespace commands
