#pragma once

#include <cstddef>
#include <list>
#include <new>

#include "prelix10/core/ForkHandlers.hpp"

namespace Prelix10 {

// What a child of fork() keeps of its parent's threads and queued work: never run, never destroyed (they
// belong to the parent), but still reachable. The child side of a fork handler may neither allocate nor free
// (until exec, a child of a threaded process may only make async-signal-safe calls), so the places are made
// in the prepare step: the child swaps each inherited container with an empty one made there. The parent
// lets the unused ones go but one, so that a later fork whose prepare step finds no memory still gives its
// child a place for the first container.
template <class Container>
class ForkLeftovers {
  public:
    // Before fork(), with the lock that guards the containers held: room for `count` of them. Throws nothing
    // (an exception must not leave a fork handler); without memory the room is short.
    void reserve(std::size_t count) noexcept {
        if (ForkHandlers::checkingLocks()) return;  // no fork follows
        try {
            while (spare_.size() < count) spare_.emplace_back();
        } catch (const std::bad_alloc&) {
            // The child keeps what it could not be given room for where it is.
        }
    }
    // In the parent after fork(): one place stays for a fork whose prepare step finds no memory.
    void releaseSpare() noexcept {
        while (spare_.size() > 1) spare_.pop_back();
    }
    // In the child: `inherited` is kept here and left empty, as one made by the prepare step. Allocates
    // nothing; with no room reserved (a fork the prepare step did not see), the container is left as it is.
    void keep(Container& inherited) noexcept {
        if (spare_.empty()) return;
        kept_.splice(kept_.end(), spare_, spare_.begin());
        kept_.back().swap(inherited);
    }

  private:
    std::list<Container> kept_;
    std::list<Container> spare_;
};

}  // namespace Prelix10
