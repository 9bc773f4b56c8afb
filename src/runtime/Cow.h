// A copy-on-write holder. Copies share the value; the first write through a
// shared holder clones it. Saving a scope is therefore O(1), and a snapshot
// keeps exactly the values it had when it was taken. An untouched holder
// allocates nothing.
#pragma once
#include <memory>

template <class T>
class Cow {
public:
    Cow() = default;
    explicit Cow(T value) : p_(std::make_shared<T>(std::move(value))) {}
    const T& get() const { return p_ ? *p_ : Empty(); }
    const T* operator->() const { return &get(); }
    // The value, or nullptr for an untouched holder (which reads as empty).
    const T* Peek() const { return p_.get(); }
    T& mut() {
        if (!p_) {
            p_ = std::make_shared<T>();
        } else if (p_.use_count() > 1) {
            p_ = std::make_shared<T>(*p_);
        }
        return *p_;
    }
    void Reset() { p_.reset(); }
    // The value when this holder is its only owner (so it may be emptied
    // in place and kept for reuse), or nullptr.
    T* Unique() { return p_ && p_.use_count() == 1 ? p_.get() : nullptr; }
    bool SharesWith(const Cow& other) const { return p_ == other.p_; }

private:
    static const T& Empty() {
        static const T empty{};
        return empty;
    }
    std::shared_ptr<T> p_;
};
