#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace mirkal {

// Why a call failed, in the words its error entry shows.
struct Failed {
    std::string why;
};

// How a failure that becomes an error entry travels, through the Firebird
// layer and a sampling's road to its line: as a value, never as an exception
// out of a call. A call gives back what it made and, when it failed, why.
// What was made before the failure stays with it: a sampling still writes
// the counters it read before a conversion error. A failure that can have no
// entry (a start without its settings or handles, the error log itself
// unwritable) is thrown to the start or the service's loop, which reports it.
template <typename T = std::monostate>
class Outcome {
public:
    Outcome() = default;
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(Failed failure, T made = T{}) : value_(std::move(made)), why_(std::move(failure.why)) {}

    bool Ok() const { return !why_; }
    const T& Value() const& { return value_; }
    T& Value() & { return value_; }
    T&& Value() && { return std::move(value_); }
    // Empty when Ok.
    const std::string& Why() const {
        static const std::string none;
        return why_ ? *why_ : none;
    }

private:
    T value_{};
    std::optional<std::string> why_;
};

// A call that makes nothing but may fail.
using Status = Outcome<>;

} // namespace mirkal
