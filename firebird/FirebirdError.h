#pragma once
#include <stdexcept>

namespace mirkal::firebird {

// A failure inside one sampling; its text goes to the error entry as it is.
class FirebirdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace mirkal::firebird
