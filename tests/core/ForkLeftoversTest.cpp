// What a child of fork() keeps of its parent's containers when the prepare step before the fork could make
// no room: the place left by an earlier fork still takes the inherited container.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "prelix10/core/ForkLeftovers.hpp"

using namespace Prelix10;

namespace {

// A container whose making fails while `scarce` is set, as when the process has no memory left.
struct Scarce {
    static inline bool scarce = false;
    std::vector<int> items;
    Scarce() {
        if (scarce) throw std::bad_alloc();
    }
    void swap(Scarce& other) noexcept { items.swap(other.items); }
};

struct Fork {
    bool memoryAtPrepare;
};

}  // namespace

// Three forks one after another; the parent's container holds queued items at each. The child of every fork
// takes them out of the container it goes on with, whether or not its prepare step found memory (the second
// fork's did not; its child went on with the parent's items).
TEST(ForkLeftoversTest, EveryChildTakesItsParentsItemsAsideEvenWhenThePrepareStepFoundNoMemory) {
    ForkLeftovers<Scarce> leftovers;
    Scarce parent;
    for (const Fork fork : {Fork{true}, Fork{false}, Fork{true}}) {
        parent.items = {1, 2, 3};
        Scarce::scarce = !fork.memoryAtPrepare;
        leftovers.reserve(1);
        Scarce::scarce = false;
        // The fork: the child goes on with copies of both, the parent with the originals.
        ForkLeftovers<Scarce> childLeftovers = leftovers;
        Scarce child = parent;
        childLeftovers.keep(child);
        EXPECT_TRUE(child.items.empty()) << "memory at the prepare step: " << fork.memoryAtPrepare;
        leftovers.releaseSpare();
        EXPECT_EQ(parent.items.size(), 3u);
    }
}
