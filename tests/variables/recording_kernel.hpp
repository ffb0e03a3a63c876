// A kernel in front of the reference host's kernel that records every
// variable resolution (the name and the reference object it was given) and
// can hide chosen variables, so that a test sees what the component read and
// how it behaves when a reference does not resolve.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/kernel.hpp"

namespace support {

class RecordingKernel final : public host::IKernel {
public:
    explicit RecordingKernel(host::IKernel& inner) : inner_(inner) {}
    RecordingKernel(const RecordingKernel&) = delete;
    RecordingKernel& operator=(const RecordingKernel&) = delete;
    ~RecordingKernel() = default;

    host::Ref<host::IDDVariable> Variable(const host::Ref<host::IDDItemRef>& ref) override {
        reads.push_back(ref->Name());
        refs.push_back(ref);
        return hidden.count(ref->Name()) != 0 ? nullptr : inner_.Variable(ref);
    }
    host::Ref<host::IDDItemArray> ItemArray(const host::Ref<host::IDDItemRef>& ref) override {
        return hidden.count(ref->Name()) != 0 ? nullptr : inner_.ItemArray(ref);
    }
    host::Ref<host::IDDNamedCollection> Collection(const host::Ref<host::IDDItemRef>& ref) override {
        return inner_.Collection(ref);
    }
    host::Ref<host::IDDItem> Element(const host::Ref<host::IDDItemArray>& array, const host::Variant& index) override {
        return inner_.Element(array, index);
    }
    host::Ref<host::IDDItem> Member(const host::Ref<host::IDDNamedCollection>& collection,
                                    const host::Variant& name) override {
        return inner_.Member(collection, name);
    }

    // Names of the variables resolved, in order, and the reference objects used.
    std::vector<std::string> reads;
    std::vector<host::Ref<host::IDDItemRef>> refs;  // kept alive, so distinct objects stay distinct
    // Variables and item arrays that resolve to nothing.
    std::set<std::string> hidden;

private:
    host::IKernel& inner_;
};

}  // namespace support
