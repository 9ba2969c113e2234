#pragma once

#include <exception>

namespace Prelix10 {

// Inside a catch (...) handler: true when what was caught is no C++ exception but the unwinding that ends
// a thread (pthread_exit, a cancellation, an interpreter ending a foreign thread while it finalises). Such a
// handler must rethrow it: swallowed, it aborts the process. Used in place of a handler for
// abi::__forced_unwind, whose object is null (the sanitizers report binding a reference to it).
inline bool isForcedUnwind() noexcept {
    return !std::current_exception();
}

}  // namespace Prelix10
