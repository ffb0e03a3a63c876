/*
 * Carries a method body through its run: execute calls the body, the body calls begin to fill
 * context_, and every builtin reaches the host through context(), so begin must come before any of
 * them. Dialogs hand the host the locals from the latest inScope. The builtins that may end the
 * run call abortCheck afterwards. An abort walk ends in EndOfBody, which passes up through the
 * body's own frames to execute.
 */
#include "methods/runtime.hpp"

#include "core/dynamic_variables.hpp"
#include "methods/catalogue.hpp"
#include "methods/methods.hpp"

namespace methods {
namespace {

// Thrown by the abort check after the abort walk; only Run::execute catches
// it, so an aborted body ends without running another statement.
struct EndOfBody {};

// Returned by resolvePathToVariableName whenever the path does not lead to a variable.
constexpr std::string_view nothing = "!Nothing!";

}  // namespace

// The array is read only here, at the dialog call, so a show into it just before the dialog
// decides what the host displays; the Prompt holds a pointer to the caller's Ref, which must
// outlive it.
std::string Prompt::text() const { return array_ != nullptr ? host::use(*array_, "display array").get_Text() : text_; }

// Keeps references to name, object and inAbort, so they must outlive the Run, as they do for the
// temporary in executeMethodBody.
Run::Run(host::IKernel& kernel, host::IComponentModel& model, const std::string& name, host::Ref<host::IDDObject>& obj,
         host::Bool& inAbort)
    : kernel_(kernel), model_(model), name_(name), obj_(obj), inAbort_(inAbort) {}

// Only EndOfBody is caught; any other exception leaves execute.
void Run::execute(Body body) {
    try {
        body(*this);
    } catch (const EndOfBody&) {
    }
}

// Made through the model's object factory, not the method context, so it works before begin.
host::Ref<host::IDDByteArray> Run::charArray(std::int32_t size) {
    auto array = model_.Objects().newByteArray();
    host::use(array, "character array").put_Size(size);
    return array;
}

// Each call replaces context_ with a new context for this object and method name.
void Run::begin() { context_ = model_.MethodContext(obj_, name_); }

host::IDDMethodContext& Run::context() { return host::use(context_, "method context"); }

// Built anew on every call from scope_, in declaration order, so a later inScope changes what the
// next dialog passes.
void Run::setLocals() {
    host::MethodLocals locals;
    for (const auto& local : scope_) {
        locals.add(std::string(local.name), local.storage);
    }
    context().SetLocals(locals);
}

// Returns at once unless the host reports an abort and this body is not itself running as an abort
// method.
void Run::abortCheck() {
    if (!context().IsAborted() || inAbort_ != host::False) {
        return;
    }
    const auto& abortMethods = host::use(context().AbortMethods(), "abort methods");
    std::vector<host::Ref<host::IDDItemRef>> refs;
    // The references are copied before any abort method runs, so the walk covers the methods
    // registered at the moment of the abort, whatever those methods add or remove.
    refs.reserve(static_cast<std::size_t>(abortMethods.Count()));
    for (std::int32_t i = 0; i < abortMethods.Count(); ++i) {
        refs.push_back(abortMethods.Item(i));
    }
    for (const auto& ref : refs) {
        // The lookup fails for a method the host does not know, which ends this body with the host's error.
        (void)host::use(host::use(model_.Items(), "item collection").Item(ref), "abort method").MethodView();
        const std::string abortMethod = host::use(ref, "abort method reference").Name();
        // With True, each abort method's own abort checks return at once, so it runs to its end
        // and no walk nests inside another.
        host::Bool nestedInAbort = host::True;
        executeMethodBody(kernel_, model_, abortMethod, obj_, nestedInAbort);
    }
    // Thrown even when no abort method is registered, so an aborted body never runs another
    // statement.
    throw EndOfBody{};
}

void Run::setCommStatusMask(std::int32_t mask, std::int32_t action) { context().SetCommStatusMask(mask, action); }
void Run::setDeviceStatusMask(std::int32_t mask, std::int32_t action) { context().SetDeviceStatusMask(mask, action); }
void Run::setAllResponseCodes(std::int32_t action) { context().SetAllResponseCodes(action); }
void Run::setNoDevice(std::int32_t action) { context().SetNoDevice(action); }
void Run::setXmtrCommStatusMask(std::int32_t mask, std::int32_t action) {
    context().SetXmtrCommStatusMask(mask, action);
}
void Run::setXmtrDeviceStatusMask(std::int32_t mask, std::int32_t action) {
    context().SetXmtrDeviceStatusMask(mask, action);
}
void Run::setXmtrAllResponseCodes(std::int32_t action) { context().SetXmtrAllResponseCodes(action); }
void Run::setXmtrNoDevice(std::int32_t action) { context().SetXmtrNoDevice(action); }

void Run::acknowledge(const Prompt& prompt, host::Ids ids) {
    setLocals();
    (void)context().Acknowledge(prompt.text(), ids);
    abortCheck();
}

void Run::delay(std::int32_t seconds, const Prompt& prompt, host::Ids ids) {
    setLocals();
    context().Delay(seconds, prompt.text(), ids);
    abortCheck();
}

std::int32_t Run::getLocalVarValue(const Prompt& prompt, host::Ids ids, std::int32_t& local) {
    setLocals();
    const auto result = context().GetLocalVarValue(prompt.text(), ids, local);
    abortCheck();
    return result;
}

void Run::getDevVarValue(const Prompt& prompt, host::Ids ids, const std::string& variable) {
    setLocals();
    (void)context().GetDevVarValue(prompt.text(), ids, variable);
    abortCheck();
}

std::int32_t Run::selectFromList(const Prompt& prompt, host::Ids ids, const Prompt& options) {
    setLocals();
    const auto choice = context().SelectFromList(prompt.text(), ids, options.text());
    abortCheck();
    return choice;
}

void Run::displayResponseStatus(std::int16_t command, std::int16_t responseCode) {
    context().DisplayResponseStatus(command, responseCode);
    abortCheck();
}

// The host call only requests the abort; the abort check after it runs the walk and ends the body
// once the host reports the run aborted.
void Run::processAbort() {
    context().ProcessAbort();
    abortCheck();
}

void Run::send(std::int16_t command, host::Ref<host::IDDByteArray>& status) {
    (void)context().Send(command, status);
    abortCheck();
}

void Run::sendCommandTrans(std::int16_t command, std::int16_t transaction) {
    (void)context().SendCommandTrans(command, transaction);
    abortCheck();
}

void Run::sendTrans(std::int16_t command, std::int16_t transaction, host::Ref<host::IDDByteArray>& status) {
    (void)context().SendTrans(command, transaction, status);
    abortCheck();
}

std::int16_t Run::varId(const std::string& variable) {
    const auto id = context().VarId(variable);
    abortCheck();
    return id;
}

// Read by the polling loops that send until the answer is no longer host::sendNoAnswer.
std::int32_t Run::lastSendResult() { return context().LastSendResult(); }
void Run::addAbortMethod(MethodName method) { (void)context().AddAbortMethod(method.text()); }
void Run::removeAbortMethod(MethodName method) { (void)context().RemoveAbortMethod(method.text()); }
void Run::assignFloat(const std::string& variable, float value) { (void)context().AssignFloat(variable, value); }
void Run::assignInt(const std::string& variable, std::int16_t value) { (void)context().AssignInt(variable, value); }
void Run::iAssign(const std::string& variable, std::int16_t value) { (void)context().IAssign(variable, value); }
void Run::lAssign(const std::string& variable, std::int32_t value) { (void)context().LAssign(variable, value); }
void Run::vAssign(const std::string& destination, const std::string& source) {
    (void)context().VAssign(destination, source);
}
std::int16_t Run::iVarValue(const std::string& variable) { return context().IVarValue(variable); }
std::int32_t Run::lVarValue(const std::string& variable) { return context().LVarValue(variable); }
void Run::saveValues() { (void)context().SaveValues(); }

// The resolved text goes into the array, where a Prompt built from that array reads it at the next
// dialog.
void Run::show(const host::Ref<host::IDDByteArray>& display, const std::string& text) {
    const auto resolved = context().GetDictionaryString(text);
    host::use(display, "display array").put_Text(resolved);
}

// Follows dynamic_variables, element 1, member ANALOG_VALUE. A missing array or element returns
// "!Nothing!" without a report; a wrong kind or a missing member is first reported as position,
// colon and message, for example site.member followed by ": reference evaluates to Nothing".
std::string Run::resolvePathToVariableName(const PathSite& site) {
    const auto report = [this](std::string_view position, const char* message) {
        host::use(model_.ErrorReporter(), "error reporter").Report(std::string(position) + ": " + message);
    };
    host::Ref<host::IDDNamedCollection> collection;
    const auto array = core::dynamicVariables(kernel_, model_.Objects());
    if (array) {
        const auto element = core::dynamicVariable(kernel_, *array, 1);
        if (element) {
            if (host::use(element->ItemRef(), "element reference").Kind() == host::kindCollection) {
                collection = element->CollectionView();
            } else {
                report(site.element, "reference must evaluate to collections");
            }
        }
    }
    if (!collection) {
        return std::string(nothing);
    }
    const auto member = kernel_.Member(collection, host::Variant("ANALOG_VALUE"));
    if (!member) {
        report(site.member, "reference evaluates to Nothing");
        return std::string(nothing);
    }
    const auto& memberRef = host::use(member->ItemRef(), "member reference");
    if (memberRef.Kind() != host::kindVariable) {
        report(site.member, "reference must evaluate to Variable");
        return std::string(nothing);
    }
    return memberRef.Name();
}

}  // namespace methods
