#include "prelix10/core/TimeKeepingThread.hpp"

namespace Prelix10::TimeKeepingThread {

namespace {
thread_local bool keepsTime = false;
}

Scope::Scope() : outer_(!keepsTime) {
    keepsTime = true;
}

Scope::~Scope() {
    if (outer_) keepsTime = false;
}

bool isCurrent() {
    return keepsTime;
}

}  // namespace Prelix10::TimeKeepingThread
