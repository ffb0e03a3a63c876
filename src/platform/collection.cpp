/*
 * Implements the runtime's collection object as a hidden reference-counted class that stores added
 * key/value pairs in insertion order. newCollection is the only way to make one.
 */
#include "platform/collection.hpp"

#include "platform/class_object.hpp"

namespace platform {
namespace {

class Collection final : public ICollection, public RefCounted<Collection> {
public:
    void* QueryInterface(const Guid& interfaceId) override {
        // Both accepted ids are served by the same pointer; any other id yields nullptr and leaves
        // the count alone.
        if (interfaceId == ICollection::iid || interfaceId == iidUnknown) {
            AddRef();
            return static_cast<ICollection*>(this);
        }
        return nullptr;
    }
    std::uint32_t AddRef() override { return addRefImpl(); }
    std::uint32_t Release() override { return releaseImpl(); }

    [[nodiscard]] int Count() const override { return static_cast<int>(entries_.size()); }
    // Duplicate keys become separate entries, and Count includes each of them.
    void Add(const std::string& key, const std::string& value) override { entries_.emplace_back(key, value); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace

// The ComPtr constructor takes the first reference, raising the count from 0 to 1.
ComPtr<ICollection> newCollection() { return ComPtr<ICollection>(new Collection()); }

}  // namespace platform
