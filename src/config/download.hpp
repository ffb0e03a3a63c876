// Download: a dataset's values written into the device, with the device's
// access code as it was before, whatever happens.
//
// planDownload decides, before anything is sent, what is written: each value
// is checked against the description under the dataset's own values, with the
// configuration open (as the download hooks open it). One value that does not
// fit its variable refuses the whole dataset; a variable that is invalid,
// read-only or carried by no write command is skipped with its reason. The
// access code itself is never downloaded: the hooks put back the code the
// device had. A variable is written before those whose attributes it decides
// (what the component reads while describing them) and before those its write
// refreshes, as selectors before what they select; otherwise in the dataset's order.
//
// download then runs the component's hooks and the writes:
// 1. the device must be the one the description is for (another unit of it is
//    said so in the report); what the planning found invalid is judged again
//    with the device's values for what the dataset does not hold;
// 2. __RIR__init_download; when it sets __RIR__abort_process, nothing is written;
// 3. __RIR__pre_download (it opens the device and writes a new operating mode,
//    asking the dialog first); a cancel or a silent device stops the download;
// 4. the planned values with the fewest write transactions, variables of one
//    transaction together; a refusal is noted and the rest still go, a device
//    that stops answering ends the writes;
// 5. __RIR__post_download whenever a hook may have written anything: it puts
//    the access code back (run again if the device misses it). A failure of
//    any kind in steps 2 to 4, an interruption among them, ends them and comes
//    here: the report says what ended them, and the hook runs as a clean-up
//    (interruption.hpp), asking nobody;
// 6. unless interrupted, what was written is read back and compared with the dataset.
// Every value of the dataset ends in exactly one of written, skipped and
// refused; written holds exactly the values the device took.
//
// A value whose write makes the device act (variable_roles.hpp: a reset
// selector, the operating mode) is planned, so that the hooks see it, but
// never written by step 4: only a hook may write it (the operating mode, after
// asking); otherwise it is skipped with that reason.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/dataset.hpp"
#include "device/device_session.hpp"
#include "refhost/method_run.hpp"

namespace refhost {

inline const std::string initDownloadHook = "__RIR__init_download";
inline const std::string preDownloadHook = "__RIR__pre_download";
inline const std::string postDownloadHook = "__RIR__post_download";
inline const std::string abortDownloadVariable = "__RIR__abort_process";

using NamedReasons = std::vector<std::pair<std::string, std::string>>;

struct DownloadPlan {
    std::vector<std::pair<std::string, Variant>> values;  // in the order they are written
    NamedReasons skipped;                                 // name, why it is not written
    std::set<std::string> actions;                        // planned, but only a hook may write them
};

// Why a value whose write makes the device act is not written.
inline const std::string actionReason =
    "writing it makes the device act (the description runs a method after its write), so a dataset never writes it";

// Plans the download of `dataset` (read from `source`) into the session, and
// holds the planned values in it as the host's edits, to be sent. Call it
// before a device session is attached: it reads nothing from the device.
// BadInput naming every value that does not fit, and nothing is sent.
DownloadPlan planDownload(Session& session, const Dataset& dataset, const std::string& source);

struct Mismatch {
    std::string name;
    Variant dataset;
    Variant device;  // empty when the device refused to give it back
};

struct DownloadReport {
    std::string otherUnit;  // set when the dataset came from another unit of this device type
    std::string stopped;    // why the download ended before its end, or could not restore the access code
    std::vector<std::string> written;
    NamedReasons skipped;
    NamedReasons refused;  // name, the response code's text
    std::vector<Mismatch> mismatched;
    long transactions = 0;     // the write transactions that carried the dataset's values (step 4)
    bool interrupted = false;  // a stop was asked for (interruption.hpp); stopped says where
    std::string restored;      // what step 5 did, or could not do and how to do it by hand; empty when not needed

    [[nodiscard]] bool failed() const {
        return interrupted || !stopped.empty() || !refused.empty() || !mismatched.empty();
    }
};

// Steps 1 to 6 with a plan from planDownload on the same session. Methods run
// with `dialog` against `methodDevice`, which must send through `device`.
// DeviceError when the device is not the described one, BadInput when a value
// judged again does not fit, Interrupted when a stop comes before the hooks:
// all before anything is written. A stop later is `interrupted` in the report.
// `progress` is told after every write transaction of step 4: values done, values to write.
using DownloadProgress = std::function<void(std::size_t done, std::size_t toWrite)>;
DownloadReport download(DeviceSession& device, Device& methodDevice, Dialog& dialog, const Dataset& dataset,
                        const DownloadPlan& plan, bool verify, const DownloadProgress& progress = {});

}  // namespace refhost
