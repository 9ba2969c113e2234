#pragma once

namespace Prelix10::Testing {

// In a child of fork(), first thing: under a sanitizer, this child's operator new takes no lock from here on
// (its memory comes from an area of its own and is never given back), so that a thread of the parent that was
// inside the sanitizer's allocator at the fork does not hold the child's allocations for ever. The C
// library's allocator, which applications use, is consistent in a child. Nothing without a sanitizer. The
// child then ends with _exit (or exec), or through exit() with the leak check turned off: the check would
// take the sanitizer allocator's lock, and find what its parent allocated and it never freed.
void takeMemoryWithoutLocksInThisChild() noexcept;

}  // namespace Prelix10::Testing
