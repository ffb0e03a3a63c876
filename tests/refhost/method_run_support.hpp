// A method run of the reference host driven by hand: a test makes contexts
// the way a body does (MethodContext of the model) and calls their
// operations directly, with the dialog and device answering from a script.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "refhost/method_run.hpp"
#include "refhost/script.hpp"
#include "support/device.hpp"

namespace support {

struct HandRun {
    explicit HandRun(refhost::Session& session_,
                     const nlohmann::ordered_json& script = nlohmann::ordered_json::object())
        : session(session_),
          parsed(refhost::Script::parse(script)),
          dialog(parsed.dialog),
          device(session_, parsed.device),
          run(std::make_shared<refhost::MethodRun>(session_, dialog, device)) {
        refhost::applyValues(session, parsed.values);
        refhost::useMethodRuns(session.model);
    }

    host::Ref<host::IDDMethodContext> context(const std::string& name) {
        host::Ref<host::IDDObject> object = run;
        return session.model.MethodContext(object, name);
    }

    host::Ref<host::IDDByteArray> statusArray() {
        auto status = session.model.Objects().newByteArray();
        status->put_Size(3);
        return status;
    }

    void finish() const {
        dialog.finish();
        device.finish();
    }

    refhost::Session& session;
    refhost::Script parsed;
    refhost::ScriptedDialog dialog;
    refhost::ScriptedDevice device;
    std::shared_ptr<refhost::MethodRun> run;
};

}  // namespace support
