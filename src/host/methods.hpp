// Methods, the method context of one run (the method services), character
// arrays and method locals.
//
// Contract: the host owns a run's state (abort methods, masks, aborted flag,
// assigned values). Operations that wait for the user or the device may
// leave the run aborted; IsAborted then reports true. A failing operation
// throws and ends the body.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/items.hpp"

namespace host {

class IDDMethodClassSet : public IDDObject {
public:
    virtual void put_Flag(std::int32_t flag, Bool value) = 0;
};

class IDDMethod : public IDDObject {
public:
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItem> get_Item() const = 0;
    virtual void put_Label(const std::string& text) = 0;
    virtual void put_Help(const std::string& text) = 0;
    [[nodiscard]] virtual Ref<IDDMethodClassSet> get_Class() const = 0;
    [[nodiscard]] virtual Bool get_Validity() const = 0;
    virtual void put_Validity(Bool valid) = 0;
};

// A method local declared as an array of characters.
class IDDByteArray : public IDDObject {
public:
    virtual void put_Size(std::int32_t size) = 0;
    [[nodiscard]] virtual std::string get_Text() const = 0;
    virtual void put_Text(const std::string& text) = 0;
    [[nodiscard]] virtual std::uint8_t get_Char(std::int32_t index) const = 0;
    // Host side: the device stores status bytes.
    virtual void put_Char(std::int32_t index, std::uint8_t value) = 0;
};

// The one-element ids array of a prompt; `Ids{}` is the integer 0 (no ids).
using IdsArray = std::array<std::int32_t, 1>;
struct Ids {
    const IdsArray* array = nullptr;
};

// The locals of a body in scope at one point, keyed by name in declaration
// order; each value refers to the local's storage.
class MethodLocals {
public:
    using Storage = std::variant<Ref<IDDByteArray>, std::int32_t*, IdsArray*>;

    void add(std::string key, Storage local) { entries_.emplace_back(std::move(key), std::move(local)); }
    [[nodiscard]] const std::vector<std::pair<std::string, Storage>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, Storage>> entries_;
};

// The result of a send, and LastSendResult after it, when the device did not answer.
inline constexpr std::int32_t sendNoAnswer = -3;

// The actions of the status masks: what a run does when a masked condition
// occurs in an exchange.
inline constexpr std::int32_t maskActionContinue = 0;
inline constexpr std::int32_t maskActionAbort = 1;

class IDDMethodContext : public IDDObject {
public:
    [[nodiscard]] virtual std::int32_t LastSendResult() = 0;
    [[nodiscard]] virtual bool IsAborted() = 0;
    [[nodiscard]] virtual Ref<IDDRefList> AbortMethods() = 0;
    virtual void SetCommStatusMask(std::int32_t mask, std::int32_t action) = 0;
    virtual void SetDeviceStatusMask(std::int32_t mask, std::int32_t action) = 0;
    virtual void SetAllResponseCodes(std::int32_t action) = 0;
    virtual void SetNoDevice(std::int32_t action) = 0;
    virtual void SetXmtrCommStatusMask(std::int32_t mask, std::int32_t action) = 0;
    virtual void SetXmtrDeviceStatusMask(std::int32_t mask, std::int32_t action) = 0;
    virtual void SetXmtrAllResponseCodes(std::int32_t action) = 0;
    virtual void SetXmtrNoDevice(std::int32_t action) = 0;
    virtual std::int32_t Acknowledge(const std::string& prompt, Ids ids) = 0;
    virtual Bool AddAbortMethod(const std::string& method) = 0;
    virtual Bool AssignFloat(const std::string& variable, float value) = 0;
    virtual Bool AssignInt(const std::string& variable, std::int16_t value) = 0;
    virtual void Delay(std::int32_t seconds, const std::string& prompt, Ids ids) = 0;
    virtual void DisplayResponseStatus(std::int16_t command, std::int16_t responseCode) = 0;
    virtual std::int32_t GetDevVarValue(const std::string& prompt, Ids ids, const std::string& variable) = 0;
    virtual std::int32_t GetLocalVarValue(const std::string& prompt, Ids ids, std::int32_t& local) = 0;
    virtual Bool IAssign(const std::string& variable, std::int16_t value) = 0;
    [[nodiscard]] virtual std::int16_t IVarValue(const std::string& variable) = 0;
    virtual Bool LAssign(const std::string& variable, std::int32_t value) = 0;
    [[nodiscard]] virtual std::int32_t LVarValue(const std::string& variable) = 0;
    virtual void ProcessAbort() = 0;
    virtual Bool RemoveAbortMethod(const std::string& method) = 0;
    virtual std::int32_t SaveValues() = 0;
    virtual std::int32_t SelectFromList(const std::string& prompt, Ids ids, const std::string& options) = 0;
    virtual std::int32_t Send(std::int16_t command, Ref<IDDByteArray>& status) = 0;
    virtual std::int32_t SendCommandTrans(std::int16_t command, std::int16_t transaction) = 0;
    virtual std::int32_t SendTrans(std::int16_t command, std::int16_t transaction, Ref<IDDByteArray>& status) = 0;
    [[nodiscard]] virtual std::int16_t VarId(const std::string& variable) = 0;
    virtual Bool VAssign(const std::string& destination, const std::string& source) = 0;
    [[nodiscard]] virtual std::string GetDictionaryString(const std::string& text) = 0;
    virtual void SetLocals(MethodLocals& locals) = 0;
};

}  // namespace host
