#include "console/dataset_menu.hpp"

#include "access/access_codes.hpp"
#include "config/write.hpp"
#include "device/device_session.hpp"
#include "refhost/bad_input.hpp"

namespace refhost {
namespace {

// Runs the edit methods of one kind. A method that needs the device fails at
// its first exchange: that is noted and the edit goes on, since the download
// runs the methods again against the device. An aborted method refuses the edit.
void runEditMethods(Session& session, const Ref<host::IDDRefList>& methods, const std::string& role,
                    const std::string& name, Dialog& dialog, std::vector<std::string>& notes) {
    const auto list = std::static_pointer_cast<RefList>(methods);
    if (!list) {
        return;
    }
    NoDevice noDevice;
    for (const auto& method : list->entries) {
        bool aborted = false;
        try {
            aborted = runMethod(session, method->Name(), dialog, noDevice)["aborted"].get<bool>();
        } catch (const std::exception& error) {
            notes.push_back(method->Name() + ", the " + role + " method of " + name +
                            ", cannot run without the device: " + error.what());
            continue;
        }
        if (aborted) {
            throw BadInput(method->Name() + ", the " + role + " method of " + name +
                           ", was aborted: the value stays as it was");
        }
    }
}

// The value as the device would keep it once written (a PACKED_ASCII text upper-case), so that a download
// and a comparison with the device find what the dataset says.
Variant asTheDeviceKeeps(const CommandCodec& codec, const std::string& name, const Variant& value) {
    for (const auto& field : writePlan(codec, {name}).front()->request.fields) {
        if (!field.isConstant && field.variable == name) {
            return carriedValue(field, value);
        }
    }
    return value;
}

}  // namespace

DatasetMenuServices::DatasetMenuServices(Session& session, std::string path)
    : session_(session), codec_(session), path_(std::move(path)), dataset_(readDataset(path_, session)) {
    for (const auto& [name, value] : dataset_.values) {
        session_.setValue(name, value);
        saved_[name] = value;
    }
    // A dataset stores no access code: its values are edited as the download writes them, with the
    // configuration open (the download refuses a locked device). An older dataset's code is kept.
    const std::string accessCode(core::accessCodeVariable);
    if (session_.variable(accessCode).value.isEmpty()) {
        session_.setValue(accessCode, core::accessCodes().unlock);
    }
    constexpr int commands = 256;
    for (int command = 0; command < commands; ++command) {
        for (const auto number : codec_.transactionNumbers(command)) {
            const auto& transaction = codec_.transaction(command, number);
            if (transaction.defect.empty() && transaction.operation == host::operationRead) {
                deviceVariables_.merge(carriedVariables(transaction));
            }
        }
    }
}

std::set<std::string> DatasetMenuServices::read(const std::set<std::string>& names) {
    // What no read carries is the host's own (a description default), as online.
    std::set<std::string> missing;
    for (const auto& name : names) {
        if (!saved_.contains(name) && deviceVariables_.contains(name)) {
            missing.insert(name);
        }
    }
    return missing;
}

std::vector<std::string> DatasetMenuServices::write(const std::string& name, const UserValue& value, Dialog& dialog) {
    if (!saved_.contains(name)) {
        throw BadInput(name + " is not in " + path_ + ": there is no value to change");
    }
    const auto accepted = asTheDeviceKeeps(codec_, name, checkWrite(session_, codec_, {{name, value}}).front());
    auto& variable = session_.variable(name);
    const auto before = std::make_pair(variable.value, variable.state);
    const auto described = session_.describeVariable(name);
    std::vector<std::string> notes;
    try {
        runEditMethods(session_, described->preEdit, "pre-edit", name, dialog, notes);
        variable.edit(accepted);
        runEditMethods(session_, described->postEdit, "post-edit", name, dialog, notes);
    } catch (...) {
        variable.value = before.first;
        variable.state = before.second;
        throw;
    }
    return notes;
}

std::vector<std::string> DatasetMenuServices::unsaved() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : dataset_.values) {
        if (session_.variable(name).value != saved_.at(name)) {
            names.push_back(name);
        }
    }
    return names;
}

std::string DatasetMenuServices::save() {
    auto changed = dataset_;
    for (auto& [name, value] : changed.values) {
        value = session_.variable(name).value;
    }
    writeDataset(path_, changed);
    dataset_ = std::move(changed);
    for (const auto& [name, value] : dataset_.values) {
        saved_[name] = value;
    }
    return path_;
}

}  // namespace refhost
