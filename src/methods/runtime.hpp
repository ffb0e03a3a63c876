// The run wrapper of a method body: the builtins of the method context, the
// body's locals and the abort check, so that a body reads like its steps.
//
// A body first creates its character arrays (charArray), then obtains its
// method context (begin), then runs its statements. Before every operation
// that waits for the user or for time the wrapper passes a fresh locals
// collection of the locals declared in scope (inScope) to SetLocals; after
// every operation that may end the run it performs the abort check. When the
// run is aborted and the body does not run as an abort method itself, the
// check runs the registered abort methods in order and ends the body.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/kernel.hpp"

namespace methods {

class Run;

// A method named by a body, checked against the catalogue (methods/catalogue.hpp).
class MethodName;
using Body = void (*)(Run&);

// A local variable as the host sees it: its name and its storage.
struct Local {
    std::string_view name;
    host::MethodLocals::Storage storage;
};

// A prompt or option list: a literal text or the text of a character array,
// read when the operation is called.
class Prompt {
public:
    Prompt(const char* text) : text_(text) {}                               // NOLINT(google-explicit-constructor)
    Prompt(const host::Ref<host::IDDByteArray>& array) : array_(&array) {}  // NOLINT(google-explicit-constructor)
    [[nodiscard]] std::string text() const;

private:
    const char* text_ = nullptr;
    const host::Ref<host::IDDByteArray>* array_ = nullptr;
};

// Where a path reference of a use site stands in its source, for the error texts.
struct PathSite {
    std::string_view element;  // position of the element step
    std::string_view member;   // position of the member step
};

class Run {
public:
    Run(host::IKernel& kernel, host::IComponentModel& model, const std::string& name, host::Ref<host::IDDObject>& obj,
        host::Bool& inAbort);

    // Runs a body; an abort walk ends it here.
    void execute(Body body);

    host::Ref<host::IDDByteArray> charArray(std::int32_t size);
    void begin();
    // The locals in scope from here on, in declaration order.
    void inScope(std::initializer_list<Local> locals) { scope_.assign(locals); }

    // Communication masks.
    void setCommStatusMask(std::int32_t mask, std::int32_t action);
    void setDeviceStatusMask(std::int32_t mask, std::int32_t action);
    void setAllResponseCodes(std::int32_t action);
    void setNoDevice(std::int32_t action);
    void setXmtrCommStatusMask(std::int32_t mask, std::int32_t action);
    void setXmtrDeviceStatusMask(std::int32_t mask, std::int32_t action);
    void setXmtrAllResponseCodes(std::int32_t action);
    void setXmtrNoDevice(std::int32_t action);

    // Dialogs: SetLocals first, the abort check after.
    void acknowledge(const Prompt& prompt, host::Ids ids = {});
    void delay(std::int32_t seconds, const Prompt& prompt, host::Ids ids = {});
    std::int32_t getLocalVarValue(const Prompt& prompt, host::Ids ids, std::int32_t& local);
    void getDevVarValue(const Prompt& prompt, host::Ids ids, const std::string& variable);
    std::int32_t selectFromList(const Prompt& prompt, host::Ids ids, const Prompt& options);
    // The abort check after.
    void displayResponseStatus(std::int16_t command, std::int16_t responseCode);
    void processAbort();
    void send(std::int16_t command, host::Ref<host::IDDByteArray>& status);
    void sendCommandTrans(std::int16_t command, std::int16_t transaction);
    void sendTrans(std::int16_t command, std::int16_t transaction, host::Ref<host::IDDByteArray>& status);
    std::int16_t varId(const std::string& variable);

    // No abort check.
    std::int32_t lastSendResult();
    void addAbortMethod(MethodName method);
    void removeAbortMethod(MethodName method);
    void assignFloat(const std::string& variable, float value);
    void assignInt(const std::string& variable, std::int16_t value);
    void iAssign(const std::string& variable, std::int16_t value);
    void lAssign(const std::string& variable, std::int32_t value);
    void vAssign(const std::string& destination, const std::string& source);
    std::int16_t iVarValue(const std::string& variable);
    std::int32_t lVarValue(const std::string& variable);
    void saveValues();
    // Shows a multilingual text as a display array: the host's resolution of
    // the text becomes the array's content.
    void show(const host::Ref<host::IDDByteArray>& display, const std::string& text);

    // The variable that is member ANALOG_VALUE of element 1 of the item array
    // dynamic_variables, or "!Nothing!" after reporting why not.
    std::string resolvePathToVariableName(const PathSite& site);

private:
    host::IDDMethodContext& context();
    void setLocals();
    void abortCheck();

    host::IKernel& kernel_;
    host::IComponentModel& model_;
    const std::string& name_;
    host::Ref<host::IDDObject>& obj_;
    host::Bool& inAbort_;
    host::Ref<host::IDDMethodContext> context_;
    std::vector<Local> scope_;
};

}  // namespace methods
