#pragma once

// How the printer object reaches discovery, which sits above it: discovery hands out printer objects, and a
// printer opened by an identifier finds its device again by discovery. The printer names these functions
// only; discovery defines them (discovery/DeviceSearch.cpp), so that no printer file includes a discovery
// header and the layers keep one direction.

#include <cstdint>
#include <memory>
#include <string>

namespace Prelix10 {

class OrvoPrinter;

namespace DeviceSearch {

// Installs, once per process, the lookups by which a port finds its device by identifier: the LAN card,
// the Bluetooth LE peripheral and the accessory.
void installLookups();

// The LAN printer that answers to this address or MAC address within the timeout (ms); raises what the
// search raises (not found, timed out).
std::shared_ptr<OrvoPrinter> findLANPrinter(const std::string& identifier, std::int64_t timeout);

// The USB printer with this identifier within the timeout (ms); raises what the search raises.
std::shared_ptr<OrvoPrinter> findUSBPrinter(const std::string& identifier, std::int64_t timeout);

}  // namespace DeviceSearch

}  // namespace Prelix10
