// Upload: the device's configuration into the host, every valid parameter
// once, in the fewest transactions.
//
// The configuration is the content of the upload/download menu under the
// values read so far: the menu's entries and each entry's validity are the
// component's conditions over other variables. The planner learns what a
// condition depends on by noting the variables the component reads while it
// evaluates it, and only decides a condition once every variable it read has
// come from the device (or can never come: no command reads it). It plans on a
// session of its own, so that nothing it evaluates reaches the device.
//
// Each round covers what is known to be needed with the fewest transactions
// among the reads that send nothing of the host's (an exact cover; among
// equally few, the one that also brings most of what is still undecided, then
// the fewest bytes on the wire), sends them, and looks again. A value brought
// along that turns out invalid stays out of the configuration. Secrets
// (access/access_codes.hpp) are not read for it and never stored.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/dataset.hpp"
#include "device/device_session.hpp"
#include "refhost/codec.hpp"
#include "refhost/component.hpp"
#include "refhost/read_plan.hpp"
#include "refhost/session.hpp"

namespace refhost {

// The name of the menu whose content is the configuration.
inline const std::string configurationMenu = "DTMUploadDownloadMenu";

struct UploadProgress {
    std::size_t done = 0;  // configuration variables read or known to be unreadable
    std::size_t toDo = 0;  // configuration variables known so far
};

struct UploadResult {
    std::vector<std::string> values;  // the configuration's variables read, in the order they came
    // In the configuration but not in the dataset, with why: no command reads it, the device refused every
    // read of it, or it is a secret, which a dataset never stores.
    std::vector<std::string> notRead;
    std::map<std::string, std::string> whyNotRead;
    std::vector<const DescribedTransaction*> transactions;  // sent, in order (command 0 not included)
};

// What no command reads is what the description says the device starts with: every variable outside
// `readable` that has a default holds it.
void holdStartingValues(Session& session, const std::set<std::string>& readable);

class UploadPlanner {
public:
    UploadPlanner(const Component& component, const CommandCodec& codec);

    // What the device has given: the variables of a reply with data now hold their values in `values`.
    void took(const DescribedTransaction& transaction, bool carriedData, const Session& values);
    // The transactions of the next round; empty when the configuration is complete.
    std::vector<const DescribedTransaction*> nextRound();
    [[nodiscard]] UploadProgress progress() const;
    [[nodiscard]] UploadResult result();

private:
    struct Decision {
        bool valid = true;
        std::set<std::string> waitingFor;  // variables the condition read that have not come yet
    };
    [[nodiscard]] bool settled(const std::string& name) const;
    Decision validity(const std::string& name);
    // The menu's variables; `waitingFor` gets what its conditions read that has not come yet.
    std::vector<std::string> menuVariables(std::set<std::string>& waitingFor);

    Session planning_;
    std::vector<const DescribedTransaction*> reads_;
    std::set<std::string> readable_;
    std::set<std::string> held_;      // came from the device
    std::set<std::string> refused_;   // the device refused every read of it
    std::set<std::string> invalid_;   // invalid once everything its condition reads has come
    std::vector<std::string> order_;  // held_, in the order the values came
    std::vector<std::string> menu_;   // the configuration as last evaluated
};

// Connects, refuses a device the description is not for, and reads the
// configuration into `session`; `progress` is told after every transaction.
UploadResult upload(const Component& component, Session& session, DeviceSession& device,
                    const std::function<void(const UploadProgress&)>& progress = {});

// The dataset of an upload: the description and the device that gave the
// values, the values as the session holds them, what was not read; stamped now.
Dataset uploadedDataset(const Component& component, const Session& session, const DeviceIdentity& identity,
                        const UploadResult& result);

}  // namespace refhost
