#pragma once

// The test seam of the shared Bluetooth LE central control. The project's tests use it to hold a state event
// of a central on its way while another central is attached; it is not installed with the library.

namespace Prelix10::CentralManagerControlTesting {

// Called by every state event that tells of an adapter off or gone, on the stack's thread, before the event
// ends the waiting connects; null for none.
void setBeforeStateRefusalHook(void (*hook)());

}  // namespace Prelix10::CentralManagerControlTesting
