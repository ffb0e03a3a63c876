// The reference-counted interface base of the in-process object model, and the
// smart pointer that holds one reference.
//
// Contract: an object starts with a count of 0; ComPtr takes and drops
// references. QueryInterface hands out a new reference to the asked-for
// interface or returns nullptr when the object does not implement it.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/guid.hpp"

namespace platform {

class IUnknown {
public:
    virtual void* QueryInterface(const Guid& iid) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* raw) : raw_(raw) {
        if (raw_ != nullptr) {
            raw_->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.raw_) {}
    ComPtr(ComPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    ComPtr& operator=(const ComPtr& other) {
        ComPtr copy(other);
        std::swap(raw_, copy.raw_);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr taken(std::move(other));
        std::swap(raw_, taken.raw_);
        return *this;
    }
    ~ComPtr() {
        if (raw_ != nullptr) {
            raw_->Release();
        }
    }

    // Takes over a reference that QueryInterface or CreateInstance already counted.
    static ComPtr adopt(T* raw) {
        ComPtr ptr;
        ptr.raw_ = raw;
        return ptr;
    }

    [[nodiscard]] T* get() const { return raw_; }
    T* operator->() const { return raw_; }
    T& operator*() const { return *raw_; }
    explicit operator bool() const { return raw_ != nullptr; }

private:
    T* raw_ = nullptr;
};

// Asks `from` for interface `To` (identified by To::iid).
template <class To, class From>
ComPtr<To> queryInterface(From& from) {
    return ComPtr<To>::adopt(static_cast<To*>(from.QueryInterface(To::iid)));
}

// Reference counting shared by every object the platform layer and the component create.
template <class Derived>
class RefCounted {
public:
    std::uint32_t addRefImpl() { return ++count_; }
    std::uint32_t releaseImpl() {
        const std::uint32_t left = --count_;
        if (left == 0) {
            delete static_cast<Derived*>(this);
        }
        return left;
    }

private:
    std::atomic<std::uint32_t> count_{0};
};

}  // namespace platform
