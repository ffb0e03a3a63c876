// Writing values into the device, as `ddhost write`, the download and the
// menus do it.
//
// 1. Every value is checked against the description as it stands, in the
//    order given, each under the values before it (a mode written first
//    decides the range of what follows): the variable must be valid and
//    writable (a read-only variable and one the access lock keeps closed get
//    different messages), a write command must carry it, and the value must
//    fit its type, its range, its entries. One failure and nothing is sent:
//    BadInput naming every variable and reason.
// 2. What the device may change is read first where the host does not hold
//    it yet, so that the report can say what changed.
// 3. Each variable's pre-edit methods run, the value is edited in, its
//    post-edit methods run (a method run against the device).
// 4. The values still unwritten go out with the fewest write transactions:
//    variables one transaction carries go together. A refusal by the device
//    is WriteRefused with the response code's text from the command's list;
//    nothing more is sent after it, and the exception says what the device
//    took before and what it did not get (as does WriteStopped for a device
//    that stops answering).
// 5. The post-write methods run; then what was written and what the refresh
//    and unit relations name is read back, and every value that differs from
//    before is reported.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "device/device_session.hpp"
#include "refhost/describe.hpp"
#include "refhost/method_run.hpp"

namespace refhost {

struct WriteValue {
    std::string name;
    UserValue value;
};

struct ValueChange {
    std::string name;
    Variant before;  // empty when the device had not given it
    Variant after;
};

struct WriteOutcome {
    std::vector<std::string> written;                             // what the device took, in the order given
    std::vector<std::pair<std::string, std::string>> notWritten;  // name, why the device did not get it
    std::vector<std::pair<int, int>> transactions;                // (command, transaction) the write sent
    std::vector<std::string> warnings;                            // what the device accepted with a warning
    std::vector<ValueChange> changed;                             // after the read-back
};

// The writes stopped part way: the device did not answer. What it took before
// is in `partial` (written), what it did not get with why (notWritten).
class WriteStopped : public DeviceError {
public:
    WriteStopped(const std::string& what, WriteOutcome partial) : DeviceError(what), partial_(std::move(partial)) {}
    [[nodiscard]] const WriteOutcome& partial() const { return partial_; }

private:
    WriteOutcome partial_;
};

// The device did not take a write; ddhost ends with status 1.
class WriteRefused : public WriteStopped {
public:
    using WriteStopped::WriteStopped;
};

// What keeps a value from being written, as step 1 finds it.
enum class WriteFault { none, invalid, notWritable, noWriteCommand, misfit };

struct ValueCheck {
    WriteFault fault = WriteFault::none;
    std::string reason;  // names the variable; empty when the value may be written
    Variant value;       // as the variable holds it
};

// One value checked as in step 1, under the session's values as they stand.
ValueCheck checkValue(Session& session, const CommandCodec& codec, const std::string& name, const Variant& value);

// The values as the variables hold them, checked as in step 1 (the
// session's values stay as they were). Throws BadInput.
std::vector<Variant> checkWrite(DeviceSession& device, const std::vector<WriteValue>& values);
// The same checks with no device attached (a dataset edited offline): `codec`
// says which write commands carry what.
std::vector<Variant> checkWrite(Session& session, const CommandCodec& codec, const std::vector<WriteValue>& values);

// The write transactions that carry `names` (step 4): each time the one that
// carries most of what is left (of two alike, the one that sends fewer other
// values), in the order of the first name each carries. BadInput for a name no
// write command carries.
std::vector<const DescribedTransaction*> writePlan(const CommandCodec& codec, const std::vector<std::string>& names);

struct SentWrite {
    std::vector<std::string> carried;  // of the pending names, in their order
    ReplyReading reading;
    std::string where;  // "command 18 (transaction 0) writing tag, descriptor"
};

// Sends one transaction of a write plan with the session's values; DeviceError when no usable reply comes.
SentWrite sendWrite(DeviceSession& device, const DescribedTransaction& transaction,
                    const std::vector<std::string>& pending);

// Steps 1 to 5. Methods run with `dialog` against `methodDevice`, which must
// send through `device`. A device the description is not for is refused
// before anything is checked (DeviceError naming both identities).
WriteOutcome writeValues(DeviceSession& device, Device& methodDevice, Dialog& dialog,
                         const std::vector<WriteValue>& values);

}  // namespace refhost
