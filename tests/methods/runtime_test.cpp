// The method-body dispatcher and the abort walk, in runs whose host state a
// test sets up beyond what a script can say.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "access/access_codes.hpp"
#include "methods/methods.hpp"
#include "refhost/script.hpp"
#include "support/device.hpp"

namespace {

using json = nlohmann::ordered_json;

// Flattens the recorded calls to op names. The method name is added only for MethodContext, so
// nested abort-method runs can be told apart, for example MethodContext(meth_abort_reset).
std::vector<std::string> opsOf(const refhost::MethodRun& run) {
    std::vector<std::string> ops;
    for (const auto& call : run.calls()) {
        ops.push_back(call.at("op").get<std::string>() +
                      (call.at("op") == "MethodContext" ? "(" + call.at("args")[0].get<std::string>() + ")" : ""));
    }
    return ops;
}

// The factory only counts. A name not known exactly must never ask for a context or add a report.
// That covers an empty name, another case, a trailing space, a prefix of real names, and a
// lower-case form.
TEST(MethodRuntime, UnknownAndEmptyNamesRunNothing) {
    refhost::ComponentModel model;
    refhost::Kernel kernel(model.items());
    int contexts = 0;
    model.setMethodContextFactory([&](host::Ref<host::IDDObject>&, const std::string&) {
        ++contexts;
        return host::Ref<host::IDDMethodContext>();
    });
    host::Ref<host::IDDObject> obj;
    for (const auto* name : {"", "LOOP_TEST", "loop_test ", "send_manu", "__rir__init_download"}) {
        host::Bool inAbort = host::False;
        methods::executeMethodBody(kernel, model, name, obj, inAbort);
    }
    EXPECT_EQ(contexts, 0);
    EXPECT_TRUE(model.reports().empty());
}

// The body's first host call fails, and that failure must leave executeMethodBody as host::Failure
// rather than end the body quietly.
TEST(MethodRuntime, HostFailureEndsTheBodyAndPassesOut) {
    refhost::ComponentModel model;  // no method services
    refhost::Kernel kernel(model.items());
    host::Ref<host::IDDObject> obj;
    host::Bool inAbort = host::False;
    EXPECT_THROW(methods::executeMethodBody(kernel, model, "meth_protect_device", obj, inAbort), host::Failure);
}

// The host has aborted the run and holds two abort methods before the body's
// first operation: the first abort check runs both, once each, in order, with
// InAbort true, and the body runs no further statement.
TEST(MethodRuntime, AbortAtTheFirstOperationWalksEveryAbortMethodInOrder) {
    support::LoadedDevice device;
    refhost::ScriptedDialog dialog({{.op = "Acknowledge"}});
    // Exactly two 145/393 sends are scripted: one for the body and one for meth_abort_reset. The
    // single dialog answer is the acknowledgement in return_to_normal.
    refhost::ScriptedDevice answers(device.session,
                                    {{.command = 145, .transaction = 393}, {.command = 145, .transaction = 393}});
    const auto run = std::make_shared<refhost::MethodRun>(device.session, dialog, answers);
    bool first = true;
    device.session.model.setMethodContextFactory(
        [&](host::Ref<host::IDDObject>&, const std::string& name) -> host::Ref<host::IDDMethodContext> {
            auto context = run->newContext(name);
            // std::exchange returns the old value and clears first. Only the body's own context
            // gets the abort methods and the abort. The nested contexts that the walk creates for
            // the abort methods come back plain.
            if (std::exchange(first, false)) {
                context->AddAbortMethod("meth_abort_reset");
                context->AddAbortMethod("return_to_normal");
                run->abort();
            }
            return context;
        });
    host::Ref<host::IDDObject> obj = run;
    host::Bool inAbort = host::False;
    device.dataModel().ExecuteMethodBody(device.session.kernel, device.session.model, "meth_protect_device", obj,
                                         inAbort);
    dialog.finish();
    answers.finish();

    const std::vector<std::string> masks{"SetAllResponseCodes",   "SetDeviceStatusMask",     "SetCommStatusMask",
                                         "SetXmtrCommStatusMask", "SetXmtrDeviceStatusMask", "SetXmtrAllResponseCodes"};
    // Expected trace: the body sets its masks and sends before its first IsAborted. That check
    // sees the abort and walks the abort methods. Each abort method runs in its own context up to
    // its own IsAborted, and nothing of the body follows.
    std::vector<std::string> expected{"MethodContext(meth_protect_device)", "AddAbortMethod", "AddAbortMethod"};
    expected.insert(expected.end(), masks.begin(), masks.end());
    expected.insert(expected.end(), {"SendTrans", "IsAborted", "AbortMethods", "MethodContext(meth_abort_reset)"});
    expected.insert(expected.end(), masks.begin(), masks.end());
    expected.insert(expected.end(), {"AssignInt", "SendTrans", "IsAborted", "MethodContext(return_to_normal)",
                                     "GetDictionaryString", "SetLocals", "Acknowledge", "IsAborted"});
    EXPECT_EQ(opsOf(*run), expected);
}

// Here every context is aborted and given an abort method name the host cannot run. The walk must
// end the body with an exception of any type.
TEST(MethodRuntime, AnAbortMethodTheHostDoesNotKnowFailsTheBody) {
    support::LoadedDevice device;
    refhost::ScriptedDialog dialog({});
    refhost::ScriptedDevice answers(device.session, {{.command = 145, .transaction = 393}});
    const auto run = std::make_shared<refhost::MethodRun>(device.session, dialog, answers);
    // Only one send is scripted, the body's own 145/393, since the walk fails before any abort
    // method can send.
    device.session.model.setMethodContextFactory(
        [&](host::Ref<host::IDDObject>&, const std::string& name) -> host::Ref<host::IDDMethodContext> {
            auto context = run->newContext(name);
            context->AddAbortMethod("no_such_method");
            run->abort();
            return context;
        });
    host::Ref<host::IDDObject> obj = run;
    host::Bool inAbort = host::False;
    EXPECT_ANY_THROW(device.dataModel().ExecuteMethodBody(device.session.kernel, device.session.model,
                                                          "meth_protect_device", obj, inAbort));
}

}  // namespace
