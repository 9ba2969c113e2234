#pragma once

// The test seam of the identifier store. The project's tests use it to fork or stop while a save holds the
// store's lock; it is not installed with the library.

namespace Prelix10::OrvoConnectionIdentifierTesting {

// Called by every save while it holds the store's lock, before it reads the store; null for none.
void setWhileLockedHook(void (*hook)());

}  // namespace Prelix10::OrvoConnectionIdentifierTesting
