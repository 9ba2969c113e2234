#pragma once

// Public header: part of the interface an application includes; it includes only public headers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "prelix10/core/InterfaceType.hpp"
#include "prelix10/core/PrinterInformationType.hpp"

namespace Prelix10 {

// The identifiers of one printer on its interfaces, with the identifier the app gave when it connected.
class OrvoConnectionIdentifier {
  public:
    // Stands in a field for an identifier the printer does not have or did not report; it never matches.
    static const std::string& UNAVAILABLE();

    std::optional<std::string> specifiedIdentifier;
    std::optional<std::string> macAddress;
    std::optional<std::string> wlanMacAddress;
    std::optional<std::string> bluetoothAddress;
    std::optional<std::string> bluetoothLeAddress;
    std::optional<std::string> usbSerialNumber;

    // The record to look a device up by: the settings' identifier in the field of its interface type (none
    // for another type) and as the specified identifier, normalised.
    static OrvoConnectionIdentifier probe(InterfaceType interfaceType, const std::string& identifier);

    std::string description() const;
    // Brings the four address fields to twelve upper-case hex digits where they are MAC addresses.
    void normalize();
    // All six fields present (the placeholder counts as present).
    bool hasAllIdentifiers() const;
    // Whether this record (being looked up or stored) and a stored entry name the same printer by an address:
    // wired MAC, this wireless MAC against the entry's wired MAC, this wired MAC against the entry's wireless
    // MAC, Bluetooth, Bluetooth LE, USB serial number. Both present, equal and not the placeholder.
    bool matches(const OrvoConnectionIdentifier& entry) const;
    // Both specified identifiers present, equal and not the placeholder.
    bool hasEqualSpecifiedIdentifier(const OrvoConnectionIdentifier& other) const;
    // Sets each absent address field to the placeholder; the specified identifier stays as it is.
    OrvoConnectionIdentifier& fillUnavailable();

    bool operator==(const OrvoConnectionIdentifier&) const = default;
};

// Asks the printer behind an open port for its information: writes the request bytes, reads the reply until
// it is complete and returns the parsed items (nullopt when there is no dictionary). Throws the errors of
// the exchange ("Request timed out.", "Bad response from device."). The printer layer provides it.
using PrinterInformationRequest = std::function<std::optional<PrinterInformationDictionary>(
    const std::vector<std::uint8_t>& requestCommands, int timeoutMilliseconds)>;

// Keeps one record per printer that has been opened in "connection_identifier.json" in the private
// directory, so that a printer reached once over one interface can be found again by the identifier it has
// on another. Nothing is kept in memory; every call reads the file anew. Safe across threads and processes:
// a save holds an advisory lock on the private directory itself for its whole read-modify-write, and waits
// for it within a bound; a save that does not get the lock in time is skipped, as a save to a store that
// cannot be read is. Nothing in the directory can take the lock away mid-save (a cleaner of stale lock
// files, a link or a directory at a name beside the store). Loads take no lock and never wait for a save. A
// forked child may use the store at once, whatever the parent's threads were doing. The file is 0600 from
// its creation and is read without following a link.
class OrvoConnectionIdentifierManager {
  public:
    static constexpr const char* kFileName = "connection_identifier.json";
    // The largest store the reader accepts; a larger file is moved aside, and no save writes one.
    static constexpr std::uintmax_t kMaximumFileSize = 16 * 1024 * 1024;
    // How long a save or write without a budget of its own waits for another's lock, in milliseconds.
    static constexpr std::int64_t kDefaultLockWait = 10000;

    // The entries in file order; empty when there is no file or it cannot be read or parsed.
    static std::vector<OrvoConnectionIdentifier> load();
    // The stored entry for a probe: the first entry it matches when that one is complete, else the first
    // with the same specified identifier, else the matched one, each with the placeholder in absent fields.
    // The probe is compared in the form its values take in the file (invalid UTF-8 as U+FFFD).
    static std::optional<OrvoConnectionIdentifier> find(const OrvoConnectionIdentifier& probe);
    // Replaces the entry with the same specified identifier, else the first entry the record matches, else
    // appends it; a result larger than kMaximumFileSize is not written. Temporary files left by killed saves
    // are removed first. A file that exists but cannot be read is left alone; one that does not parse is
    // moved aside to "connection_identifier.json.bak" (or, when that is taken, ".bak.1" and on; never over an
    // earlier backup) before the new file is written. Waits at most timeout milliseconds for the lock (one
    // try when it is 0 or less); kDefaultLockWait without a timeout.
    static void save(const OrvoConnectionIdentifier& record);
    static void save(const OrvoConnectionIdentifier& record, std::int64_t timeout);
    // Replaces the file's content in one step (nothing for a text over kMaximumFileSize, nor when the lock
    // stays taken for kDefaultLockWait); reports nothing.
    static void write(const std::string& text);
    // The file text for a list of entries, as save writes it.
    static std::string serialize(const std::vector<OrvoConnectionIdentifier>& entries);

    // The request bytes for the printer's identifiers.
    static const std::vector<std::uint8_t>& informationRequestCommands();
    // Asks the printer for its identifiers; every item it does not report becomes the placeholder.
    static OrvoConnectionIdentifier connectionIdentifier(const PrinterInformationRequest& request,
                                                         int timeoutMilliseconds);
};

}  // namespace Prelix10
