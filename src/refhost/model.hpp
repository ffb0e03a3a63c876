// The reference host's component model and kernel.
//
// The item collection keeps every registered item, keyed by (name, kind),
// in registration order. The kernel resolves references through it, reads
// current values from the registered variables, and resolves elements and
// members through the element and member lists that the component gave the
// registered arrays and collections.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/kernel.hpp"
#include "refhost/objects.hpp"

namespace refhost {

class ItemCollection final : public host::IDDItemCollection, public Recorded {
public:
    explicit ItemCollection(CallLogPtr log = nullptr) : Recorded(std::move(log), "Items") {}

    void Add(const Ref<host::IDDItem>& item) override;
    [[nodiscard]] Ref<host::IDDItem> Item(const Ref<host::IDDItemRef>& ref) const override;

    // The registered item with that name and kind, or nothing.
    [[nodiscard]] Ref<host::IDDItem> find(const std::string& name, std::int32_t kind) const;
    // Every registered item, in the order of registration.
    [[nodiscard]] const std::vector<Ref<host::IDDItem>>& inOrder() const { return order_; }

private:
    std::map<std::pair<std::string, std::int32_t>, Ref<host::IDDItem>> byKey_;
    std::vector<Ref<host::IDDItem>> order_;
};

class ErrorReporter final : public host::IDDErrorReporter {
public:
    void Report(const std::string& text) override { reports.push_back(text); }
    std::vector<std::string> reports;
};

// Creates the method context of one run (the dialog and the device are the context's business).
using MethodContextFactory =
    std::function<Ref<host::IDDMethodContext>(Ref<host::IDDObject>& run, const std::string& name)>;

class ComponentModel final : public host::IComponentModel, public Recorded {
public:
    explicit ComponentModel(const CallLogPtr& log = nullptr);

    Ref<host::IDDItemCollection> Items() override { return record("Items"), items_; }
    Ref<host::IDDErrorReporter> ErrorReporter() override { return record("ErrorReporter"), reporter_; }
    Ref<host::IDDMethodContext> MethodContext(Ref<host::IDDObject>& run, const std::string& name) override;
    host::IHostObjects& Objects() override { return objects_; }

    void setMethodContextFactory(MethodContextFactory factory) { contexts_ = std::move(factory); }
    [[nodiscard]] const ItemCollection& items() const { return *items_; }
    [[nodiscard]] const std::vector<std::string>& reports() const { return reporter_->reports; }
    [[nodiscard]] HostObjects& objects() { return objects_; }

private:
    HostObjects objects_;
    std::shared_ptr<ItemCollection> items_;
    std::shared_ptr<refhost::ErrorReporter> reporter_ = std::make_shared<refhost::ErrorReporter>();
    MethodContextFactory contexts_;
};

class Kernel final : public host::IKernel {
public:
    explicit Kernel(const ItemCollection& items) : items_(items) {}

    Ref<host::IDDVariable> Variable(const Ref<host::IDDItemRef>& ref) override;
    Ref<host::IDDItemArray> ItemArray(const Ref<host::IDDItemRef>& ref) override;
    Ref<host::IDDNamedCollection> Collection(const Ref<host::IDDItemRef>& ref) override;
    Ref<host::IDDItem> Element(const Ref<host::IDDItemArray>& array, const Variant& index) override;
    Ref<host::IDDItem> Member(const Ref<host::IDDNamedCollection>& collection, const Variant& name) override;

    // Number of kernel resolutions so far (Variable, ItemArray, Collection, Element, Member).
    [[nodiscard]] long resolutions() const { return resolutions_; }
    // While a set is given, the name of every variable resolved goes into it:
    // what a condition the component evaluates has read.
    void noteVariablesIn(std::set<std::string>* names) { noted_ = names; }

private:
    [[nodiscard]] Ref<host::IDDItem> itemOf(const Ref<host::IDDItemRef>& ref) const;

    const ItemCollection& items_;
    long resolutions_ = 0;
    std::set<std::string>* noted_ = nullptr;
};

}  // namespace refhost
