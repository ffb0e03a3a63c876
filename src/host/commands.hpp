// HART command records: commands, transactions, data items and response codes.
//
// Contract: a new command object already holds an empty transaction list;
// every list appends on Add, except the data-item list, whose Add takes
// (item, position, flag) like the reference lists (1 inserts first).
#pragma once

#include <cstdint>
#include <string>

#include "host/items.hpp"
#include "host/variant.hpp"

namespace host {

// The values put_Operation takes, passed as the raw std::int32_t.
enum CommandOperation : std::int32_t { operationRead = 0, operationWrite = 1, operationCommand = 2 };
// The values IDDDataItem::put_Kind takes, passed as the raw std::int32_t.
enum DataItemKind : std::int32_t { dataItemConstant = 0, dataItemReference = 1 };

// One entry of a transaction's request or reply list. Every setter here is write-only.
class IDDDataItem : public IDDObject {
public:
    virtual void put_Mask(std::int32_t mask) = 0;
    virtual void put_Info(Bool info) = 0;
    virtual void put_Kind(std::int32_t kind) = 0;
    virtual void put_Constant(const Variant& value) = 0;
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
};

// Write-only: items go in through Add and cannot be counted or read back through this interface.
class IDDDataItemList : public IDDObject {
public:
    virtual void Add(const Ref<IDDDataItem>& item, std::int32_t position, std::int32_t flag) = 0;
};

// A transaction's request and reply lists can both be put and read back through the matching get_.
class IDDTransaction : public IDDObject {
public:
    virtual void put_Number(std::int16_t number) = 0;
    virtual void put_Request(const Ref<IDDDataItemList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDDataItemList> get_Request() const = 0;
    virtual void put_Reply(const Ref<IDDDataItemList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDDataItemList> get_Reply() const = 0;
};

class IDDTransactionList : public IDDObject {
public:
    virtual void Add(const Ref<IDDTransaction>& transaction) = 0;
};

class IDDResponseCode : public IDDObject {
public:
    virtual void put_Code(std::int16_t code) = 0;
    virtual void put_Description(const std::string& text) = 0;
    virtual void put_Help(const std::string& text) = 0;
    virtual void put_Type(std::int32_t type) = 0;
};

class IDDResponseCodeList : public IDDObject {
public:
    virtual void Add(const Ref<IDDResponseCode>& code) = 0;
};

// There is no put_Transactions: the list exists from construction and is filled through
// get_Transactions()->Add. Response codes, by contrast, are attached with put_ResponseCodes.
class IDDHartCommand : public IDDObject {
public:
    virtual void put_Number(std::int16_t number) = 0;
    [[nodiscard]] virtual Ref<IDDTransactionList> get_Transactions() const = 0;
    virtual void put_ResponseCodes(const Ref<IDDResponseCodeList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDResponseCodeList> get_ResponseCodes() const = 0;
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    virtual void put_Operation(std::int32_t operation) = 0;
    [[nodiscard]] virtual Ref<IDDItem> get_Item() const = 0;
};

}  // namespace host
