/*
 * Reads a device's configuration in rounds that follow what its description decides, and turns the
 * result into a dataset. UploadPlanner keeps its own planning session: each reply is fed to
 * took(), which copies the values in and marks names held or refused. nextRound() then asks the
 * planning session which configuration-menu entries are valid and returns the reads still needed.
 * upload() repeats this until a round is empty, and result() picks what was read.
 * holdStartingValues is also used by the download planning, so both judge unread variables by the
 * description's defaults.
 */
#include "config/upload.hpp"

#include <algorithm>
#include <iterator>

#include "access/access_codes.hpp"
#include "refhost/describe.hpp"

namespace refhost {

// Only variables that no plain read carries get their type's default, and only when the type has
// one; a readable variable keeps whatever value it already holds.
void holdStartingValues(Session& session, const std::set<std::string>& readable) {
    for (const auto& item : session.model.items().inOrder()) {
        const auto variable = std::dynamic_pointer_cast<Variable>(item->VariableView());
        const auto* type = variable ? dynamic_cast<const VariableType*>(variable->type.get()) : nullptr;
        if (type != nullptr && type->defaultValue && !readable.contains(item->ItemRef()->Name())) {
            variable->value = *type->defaultValue;
        }
    }
}

UploadPlanner::UploadPlanner(const Component& component, const CommandCodec& codec)
    : planning_(component), reads_(plainReadsOf(codec, false)) {
    // The component is registered and described before any value is held, so that the items and
    // their types exist when holdStartingValues walks them.
    planning_.registerAll();
    planning_.describeRegisteredItems();
    for (const auto* read : reads_) {
        readable_.merge(carriedVariables(*read));
    }
    holdStartingValues(planning_, readable_);
}

// A name is settled once nothing more can be learned of it by reading: it is held, refused,
// invalid, or no plain read carries it.
bool UploadPlanner::settled(const std::string& name) const {
    return held_.contains(name) || refused_.contains(name) || invalid_.contains(name) || !readable_.contains(name);
}

void UploadPlanner::took(const DescribedTransaction& transaction, bool carriedData, const Session& values) {
    for (const auto& name : carriedVariables(transaction)) {
        // A reply without data marks its names refused, but a value already held from an earlier
        // reply stays held.
        if (!carriedData) {
            if (!held_.contains(name)) {
                refused_.insert(name);
            }
            continue;
        }
        // The value comes from the live session `values` into the planning session; order_ records
        // each name once, at its first arrival.
        planning_.setValue(name, values.variable(name).value);
        refused_.erase(name);
        if (held_.insert(name).second) {
            order_.push_back(name);
        }
    }
}

UploadPlanner::Decision UploadPlanner::validity(const std::string& name) {
    std::set<std::string> read;
    // The probe receives the computed attributes; only the variables read while computing them
    // matter here.
    host::Ref<host::IDDVariable> probe = planning_.model.objects().newVariable();
    planning_.kernel.noteVariablesIn(&read);
    Decision decision;
    try {
        decision.valid =
            planning_.dataModel().ComputeVarValidity(planning_.kernel, planning_.model, name, probe) != host::False;
    } catch (...) {
        // Variable noting is switched off on every path, so a throw does not leave the kernel
        // recording into `read` after it is gone.
        planning_.kernel.noteVariablesIn(nullptr);
        throw;
    }
    planning_.kernel.noteVariablesIn(nullptr);
    for (const auto& dependency : read) {
        // The name's own value does not make it wait on itself; any other unsettled dependency
        // leaves the decision open.
        if (dependency != name && !settled(dependency)) {
            decision.waitingFor.insert(dependency);
        }
    }
    return decision;
}

std::vector<std::string> UploadPlanner::menuVariables(std::set<std::string>& waitingFor) {
    std::set<std::string> read;
    host::Ref<host::IDDMenu> menu = planning_.model.objects().newMenu();
    planning_.kernel.noteVariablesIn(&read);
    try {
        planning_.dataModel().ComputeMenuAttrs(planning_.kernel, planning_.model, configurationMenu, menu);
    } catch (...) {
        planning_.kernel.noteVariablesIn(nullptr);
        throw;
    }
    planning_.kernel.noteVariablesIn(nullptr);
    for (const auto& dependency : read) {
        if (!settled(dependency)) {
            waitingFor.insert(dependency);
        }
    }
    std::vector<std::string> names;
    const auto& described = dynamic_cast<const Menu&>(*menu);
    if (const auto list = std::static_pointer_cast<MenuItemList>(described.menuItems)) {
        for (const auto& entry : list->entries) {
            // Only variable entries are kept, each once, in the menu's order, so a variable listed
            // twice counts once.
            const auto& ref = static_cast<const MenuItem&>(*entry).itemRef;
            if (ref && ref->Kind() == host::kindVariable &&
                std::find(names.begin(), names.end(), ref->Name()) == names.end()) {
                names.push_back(ref->Name());
            }
        }
    }
    return names;
}

std::vector<const DescribedTransaction*> UploadPlanner::nextRound() {
    std::set<std::string> waiting;
    menu_ = menuVariables(waiting);
    // Until what the menu's conditions read has come, its entries may still change.
    std::vector<std::string> queue;
    // Secret names are never queued, so their validity is not judged here and no read is planned
    // for them.
    if (waiting.empty()) {
        std::copy_if(menu_.begin(), menu_.end(), std::back_inserter(queue),
                     [](const std::string& name) { return !core::isSecret(name); });
    } else {
        queue.assign(waiting.begin(), waiting.end());
    }
    std::set<std::string> wanted;
    std::set<std::string> pending;
    std::set<std::string> undecided;
    std::set<std::string> seen;
    // The queue is handled last-in first-out, and `seen` keeps a name from being judged twice in
    // one round even when several conditions wait on it.
    while (!queue.empty()) {
        const auto name = queue.back();
        queue.pop_back();
        if (settled(name) || !seen.insert(name).second) {
            continue;
        }
        const auto decision = validity(name);
        if (!decision.waitingFor.empty()) {
            undecided.insert(name);
            pending.insert(decision.waitingFor.begin(), decision.waitingFor.end());
            queue.insert(queue.end(), decision.waitingFor.begin(), decision.waitingFor.end());
        } else if (decision.valid) {
            wanted.insert(name);
        } else {
            invalid_.insert(name);
        }
    }
    // For example, A's validity reads B and B's reads A, with neither settled: both land in
    // pending and wanted stays empty, so both are read as they are rather than waiting forever.
    if (wanted.empty()) {
        // Conditions that wait on each other: what they read is read as it is.
        wanted = pending;
    }
    return fewestCovering(reads_, wanted, undecided);
}

UploadProgress UploadPlanner::progress() const {
    UploadProgress progress;
    for (const auto& name : menu_) {
        if (!invalid_.contains(name) && !core::isSecret(name)) {
            ++progress.toDo;
            // Progress counts only non-secret menu entries not found invalid; done grows as
            // entries become settled.
            progress.done += settled(name) ? 1U : 0U;
        }
    }
    return progress;
}

UploadResult UploadPlanner::result() {
    UploadResult result;
    std::set<std::string> waiting;
    // The menu is computed again, since the values read since the last round may have changed its
    // entries.
    menu_ = menuVariables(waiting);
    const std::set<std::string> configuration(menu_.begin(), menu_.end());
    for (const auto& name : order_) {
        // A value a reply brought along before its condition was decided belongs only when it is valid.
        if (configuration.contains(name) && !core::isSecret(name) && validity(name).valid) {
            result.values.push_back(name);
        }
    }
    for (const auto& name : menu_) {
        // Validity is only computed for missing names: a secret name, or one neither held nor
        // invalid. Those still valid are reported as not read, with the reason chosen in this
        // order: secret, refused, then not readable.
        const bool missing = core::isSecret(name) || (!held_.contains(name) && !invalid_.contains(name));
        if (!missing || !validity(name).valid) {
            continue;
        }
        result.notRead.push_back(name);
        result.whyNotRead[name] = core::isSecret(name)      ? "the access code and its copies are never stored"
                                  : refused_.contains(name) ? "the device refused every read of it"
                                                            : "no command reads it";
    }
    return result;
}

UploadResult upload(const Component& component, Session& session, DeviceSession& device,
                    const std::function<void(const UploadProgress&)>& progress) {
    device.connect();
    if (!device.isDescribedDevice()) {
        throw DeviceError(device.deviceName() + " is " + describe(device.identity()) +
                          ", not the device this description is for: its configuration is not uploaded");
    }
    UploadPlanner planner(component, device.codec());
    // Command 0's first transaction is counted as having carried data, with its values taken from
    // `session` as they stand.
    const auto& identify = device.codec().transaction(0, device.codec().transactionNumbers(0).front());
    planner.took(identify, true, session);
    std::vector<const DescribedTransaction*> sent;
    // Each round is computed from the replies of the one before; the loop ends when nextRound
    // returns no transaction.
    for (auto round = planner.nextRound(); !round.empty(); round = planner.nextRound()) {
        for (const auto* transaction : round) {
            const auto reading = device.exchange(transaction->command, transaction->number);
            planner.took(*transaction, reading.carriesData, session);
            sent.push_back(transaction);
            if (progress) {
                progress(planner.progress());
            }
        }
    }
    auto result = planner.result();
    result.transactions = std::move(sent);
    return result;
}

Dataset uploadedDataset(const Component& component, const Session& session, const DeviceIdentity& identity,
                        const UploadResult& result) {
    const auto description = describeIdentity(component);
    Dataset dataset;
    dataset.serverName = description["server_name"].get<std::string>();
    dataset.version = description["local_version"].get<std::string>();
    dataset.device = {identity.manufacturerId,
                      identity.deviceType,
                      identity.deviceId,
                      identity.universalRevision,
                      identity.transmitterRevision,
                      identity.softwareRevision,
                      {}};
    // The tag is stored only when the session holds it as a string; otherwise the dataset's tag
    // stays empty.
    if (const auto& tag = session.variable("tag").value; tag.holds<std::string>()) {
        dataset.device.tag = tag.get<std::string>();
    }
    dataset.uploadedAt = utcTimestamp();
    // Values are stored in the order result() gave them, which is the order their replies came in.
    for (const auto& name : result.values) {
        dataset.values.emplace_back(name, session.variable(name).value);
    }
    dataset.notRead = result.notRead;
    return dataset;
}

}  // namespace refhost
