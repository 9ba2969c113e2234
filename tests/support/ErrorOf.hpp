#pragma once

// The library's error a call raises, as a value a test can check (or print) without a try block of its own.

#include <optional>

#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10::Testing {

// The error f raises, or none.
template <typename F>
std::optional<Prelix10Error> errorOf(F&& f) {
    try {
        f();
    } catch (const Prelix10Error& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace Prelix10::Testing
