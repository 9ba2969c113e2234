/*
 * Builds the model table that discovery, open and model detection read: rows pairing a printer
 * model with a PrinterSpec of emulation, compiler model name, name patterns and capability
 * columns. buildBase makes the first rows and buildAdded the rest; specTable joins them in that
 * order, hands each row's compiler model name to PrinterSpecConstants, then publishes the result.
 * Both tables are built on first use under one lock, published through atomic pointers checked
 * before and after the lock, and never freed. The fork handlers hold that same lock through
 * holdBuildForFork and releaseBuildAfterFork.
 */
#include "prelix10/model/PrinterSpec.hpp"

#include <atomic>
#include <mutex>

#include "prelix10/core/PrinterSpecConstants.hpp"

namespace Prelix10 {

namespace {

using M = OrvoPrinterModel;
using E = OrvoPrinterEmulation;
using A = EAAccessoryType;

// A strict pattern with an optional fallback; with no fallback, detection's fallback pass never
// picks this kind of the row.
ModelNamePattern pat(std::string strict, std::optional<std::string> fallback = std::nullopt) {
    return {std::move(strict), std::move(fallback)};
}

// The arguments go to the constructor in the order update, detail, config. Rows built from the
// same Caps share one capability object, as kz's two rows do.
std::shared_ptr<const FirmwareUpdateCapability> fw(bool update, bool detail, bool config) {
    return std::make_shared<const FirmwareUpdateCapability>(update, detail, config);
}

// The capability columns, in table order.
struct Caps {
    std::vector<A> kinds;
    A fallbackKind = A::unknown;
    bool statusVia9100 = false;
    bool bleWriteWithoutResponse = false;
    int bleDelay = 0;
    bool autoSwitch = false;
    bool inputDevice = false;
    bool display = false;
    bool portOpen = true;
    bool spool = false;
    bool config = false;
    bool commandAvailability = false;
    std::shared_ptr<const FirmwareUpdateCapability> firmware;
};

// Sets firmwareNamePattern only; the device model, ex model name, accessory and peripheral
// patterns keep PrinterSpec's defaults unless the caller sets them.
PrinterSpec spec(E emulation, std::string compilerName, ModelNamePattern firmware, Caps caps) {
    PrinterSpec s;
    s.emulation = emulation;
    s.velmarCommandParserModelName = std::move(compilerName);
    s.firmwareNamePattern = std::move(firmware);
    s.supportedAccessoryTypes = std::move(caps.kinds);
    s.fallbackSupportedAccessoryType = caps.fallbackKind;
    s.isGetStatusViaTcp9100 = caps.statusVia9100;
    s.bluetoothLeWriteWithoutResponse = caps.bleWriteWithoutResponse;
    s.bluetoothLeConnectDelay = caps.bleDelay;
    s.supportAutoSwitchInterface = caps.autoSwitch;
    s.supportInputDevice = caps.inputDevice;
    s.supportDisplay = caps.display;
    s.supportPortOpen = caps.portOpen;
    s.supportSpoolPrint = caps.spool;
    s.supportOrvoConfig = caps.config;
    s.supportGetCommandAvailableInformation = caps.commandAvailability;
    s.firmwareUpdateCapability = std::move(caps.firmware);
    return s;
}

// Row order matters: detection takes the first matching row within its strict pass, then within
// its fallback pass.
std::vector<PrinterSpecTable::Row> buildBase() {
    std::vector<PrinterSpecTable::Row> rows;
    // By position: USB and Bluetooth, no fallback kind, auto switch, input device, display, port
    // open, command availability, and firmware update with detail but not config.
    const Caps kz{
        {A::usb, A::bluetooth}, A::unknown, false, false, 0, true, true, true, true, false, false, true,
        fw(true, true, false)};
    {
        // This row precedes Harlo599KZ: a name like "Harlo512KZ-XW1" matches both strict patterns,
        // and the XW row wins by coming first.
        PrinterSpec s =
            spec(E::kestrin, "Harlo599KZ_XW", pat("^Harlo5[0-9]{2}KZ.*XW.*", "^Harlo5[0-9]{2}.*XW.*"), kz);
        s.deviceModelPattern = pat("^Harlo5[0-9]{2}KZ.*\\(ORV-001\\)$", "^Harlo5[0-9]{2}.*\\(ORV-001\\)$");
        // The chained assignment copies the firmware pattern, fallback included, into three more
        // kinds.
        s.exModelNamePattern = s.accessoryModelNumberPattern = s.peripheralNamePattern =
            s.firmwareNamePattern;
        s.detectModelByExModelName = true;
        s.minimumRsVersion = "4.0.0";
        rows.emplace_back(M::harlo599KZ_XW, s);
    }
    {
        PrinterSpec s = spec(E::kestrin, "Harlo599KZ", pat("^Harlo5[0-9]{2}KZ.*", "^Harlo5[0-9]{2}.*"), kz);
        s.deviceModelPattern = pat("^Harlo5[0-9]{2}KZ.*\\(ORV-001\\)$", "^Harlo5[0-9]{2}.*\\(ORV-001\\)$");
        s.exModelNamePattern = s.accessoryModelNumberPattern = s.peripheralNamePattern =
            s.firmwareNamePattern;
        s.detectModelByExModelName = true;
        s.minimumRsVersion = "4.0.0";
        rows.emplace_back(M::harlo599KZ, s);
    }
    // Returns a pointer into rows so the caller can set more patterns. The next emplace_back may
    // reallocate the vector, so use the pointer before adding another row. A null device leaves
    // the device model pattern unset.
    auto lan = [&](M model, E emulation, const char* name, const char* firmware, const char* device,
                   Caps caps) {
        PrinterSpec s = spec(emulation, name, pat(firmware), std::move(caps));
        if (device) s.deviceModelPattern = pat(device);
        rows.emplace_back(model, s);
        return &rows.back().second;
    };
    Caps bt{};
    bt.kinds = {A::bluetooth};
    const Caps none{};
    lan(M::harlo219KK, E::orvoLine, "Harlo219KK", "^Harlo219KK.*", "^Harlo21[0-9] \\(ORV_T-001\\)$", bt);
    lan(M::harlo399KK, E::orvoLine, "Harlo399KK", "^Harlo399KK.*", "^Harlo3[0-9]{2}KK \\(ORV_T-001\\)$", bt);
    lan(M::harlo499KK, E::orvoLine, "Harlo499KK", "^Harlo499KK.*", "^Harlo4[0-9]{2}KK \\(ORV_T-001\\)$", bt);
    // The firmware pattern is empty, which never matches, so detection can find this model only by
    // its device model.
    lan(M::harlo599ROP, E::orvoGraphic, "Harlo599ROP", "", "^Harlo5[0-9]{2} \\(ORV_T-001\\)$", none);
    Caps fwOnly{};
    fwOnly.firmware = fw(true, false, false);
    lan(M::harlo599KKKY, E::orvoGraphic, "Harlo599KKKY", "^Harlo599KKKY.*",
        "^Harlo5[0-9]{2}KKKY \\(ORV_T-001\\)$", fwOnly);
    lan(M::harlo599KKKROP, E::orvoGraphic, "Harlo599KKKROP", "^Harlo599KKKROP.*",
        "^Harlo5[0-9]{2}KKKROP \\(ORV_T-001\\)$", fwOnly);
    Caps btFw = fwOnly;
    btFw.kinds = {A::bluetooth};
    lan(M::harlo599KKKJK, E::orvoGraphic, "Harlo599KKKJK", "^Harlo599KKKJ.*", nullptr, btFw)
        ->accessoryModelNumberPattern = pat("^Harlo586KKKJK.*");
    Caps usbDisplay = fwOnly;
    usbDisplay.kinds = {A::usb};
    usbDisplay.display = true;
    lan(M::harlo599KKKH, E::orvoGraphic, "Harlo599KKKH", "^Harlo599KKKH.*", nullptr, usbDisplay)
        ->accessoryModelNumberPattern = pat("^Harlo586KKKH.*");
    // Unlike kz: fallback kind Bluetooth, no auto switch and no command availability.
    Caps rovan{
        {A::usb, A::bluetooth}, A::bluetooth, false, false, 0, false, true, true, true, false, false, false,
        fw(true, true, false)};
    lan(M::Rovan, E::kestrin, "Rovan", "^Rovan[0-9]{2}.*", nullptr, rovan)->accessoryModelNumberPattern =
        pat("^Rovan[0-9]{2}.*");
    Caps telva{
        {A::usb, A::bluetooth}, A::unknown, false, false, 0, true, true, true, true, false, false, false,
        fw(true, true, false)};
    lan(M::Telva_7, E::kestrin, "Telva_7", "^Telva-7.*", "^Telva7[0-9].*\\(ORV-001\\)$", telva)
        ->accessoryModelNumberPattern = pat("^Telva7[0-9].*");
    lan(M::Telva_6, E::kestrin, "Telva_6", "^Telva-6.*", "^Telva6[0-9].*\\(ORV-001\\)$", telva)
        ->accessoryModelNumberPattern = pat("^Telva6[0-9].*");
    // By position: BLE writes without response, a BLE connect delay of 2000, the config column,
    // and command availability.
    Caps ginor7{
        {A::usb, A::bluetooth}, A::unknown, false, true, 2000, true, true, true, true, false, true, true,
        fw(true, true, false)};
    PrinterSpec* g7 =
        lan(M::Ginor_7, E::kestrin, "Ginor_7", "^Ginor-7.*", "^Ginor7[0-9].*\\(ORV-001\\)$", ginor7);
    g7->accessoryModelNumberPattern = pat("^Ginor7[0-9].*");
    g7->peripheralNamePattern = pat("^Ginor-7.*");
    // The only Caps here with status via 9100, spool and firmware config all set.
    Caps ginor6{{A::usb, A::bluetooth}, A::unknown, true, false, 0, true, true, true, true, true, true, true,
                fw(true, true, true)};
    lan(M::Ginor_6, E::kestrin, "Ginor_6", "^Ginor-6.*", "^Ginor6[0-9].*\\(ORV-001\\)$", ginor6)
        ->accessoryModelNumberPattern = pat("^Ginor6[0-9].*");
    lan(M::wexal_X759k, E::unknown, "Wexal_X759k", "^Wexal-X75[0-9]K.*", nullptr, bt)
        ->accessoryModelNumberPattern = pat("^Wexal-X75[0-9].*");
    lan(M::wexal_X769k, E::unknown, "Wexal_X769k", "^Wexal-X76[0-9]K.*", nullptr, bt)
        ->accessoryModelNumberPattern = pat("^Wexal-X76[0-9].*");
    lan(M::wexal_D699k, E::unknown, "Wexal_D699k", "^Wexal-D69[0-9]K.*", nullptr, bt)
        ->accessoryModelNumberPattern = pat("^Wexal-D69[0-9].*");
    lan(M::wexal_D899k, E::unknown, "Wexal_D899k", "^Wexal-D89[0-9]K.*", nullptr, bt)
        ->accessoryModelNumberPattern = pat("^Wexal-D89[0-9].*");
    lan(M::wexal_R799, E::kestrin, "Wexal_R799", "^Wexal-R79[0-9].*", nullptr, none)->peripheralNamePattern =
        pat("^Wexal-R79[0-9].*");
    lan(M::wexal_R699, E::kestrin, "Wexal_R699", "^Wexal-R69[0-9].*", nullptr, none)->peripheralNamePattern =
        pat("^Wexal-R69[0-9].*");
    {
        Caps caps{};
        caps.commandAvailability = true;
        caps.firmware = fw(true, true, false);
        // A firmware name like "Kelto59KKVer1" matches this strict pattern, so this row is picked
        // in the strict pass.
        PrinterSpec s = spec(E::kestrin, "Kelto59KK", pat("^Kelto[0-9]{2}KKVer.*", "^Kelto[0-9]{2}.*"), caps);
        s.deviceModelPattern = pat("^Kelto[0-9]{2}KK \\(ORV-001\\)$", "^Kelto[0-9]{2}.*\\(ORV-001\\)$");
        rows.emplace_back(M::kelto59KK, s);
    }
    lan(M::dalix399, E::orvoDot, "Dalix399", "^X3.*", "^Dalix3[0-9]{2} \\(ORV-001\\)$", bt);
    // No supported accessory kinds; status via 9100, auto switch, port open, config and command
    // availability set; no input device or display.
    Caps fenur{{},   A::unknown,           true, false, 0, true, false, false, true, false, true,
               true, fw(true, true, false)};
    PrinterSpec* fq =
        lan(M::Fenur_Qel, E::kestrin, "Fenur_Qel", "^Fenur-Qel.*", "^Fenur[0-9]{2}.*\\(ORV-001\\)$", fenur);
    fq->peripheralNamePattern = pat("^Fenur[0-9]{2}.*");
    fq->minimumRsVersion = "4.0.1";
    return rows;
}

// Every added row gets a device model pattern. These rows follow all base rows in specTable, so
// within a pass an earlier base row matching the same name wins.
std::vector<PrinterSpecTable::Row> buildAdded() {
    std::vector<PrinterSpecTable::Row> rows;
    auto add = [&](M model, E emulation, const char* name, const char* firmware, const char* device,
                   Caps caps) {
        PrinterSpec s = spec(emulation, name, pat(firmware), std::move(caps));
        s.deviceModelPattern = pat(device);
        rows.emplace_back(model, s);
    };
    Caps zunel{};
    zunel.kinds = {A::bluetooth};
    zunel.portOpen = false;
    add(M::zunel59, E::orvoLine, "Zunel59", "^Zunel59.*", "^Zunel59 \\(ORV_T-001\\)$", zunel);
    // "Kelto59Ver1" fails Kelto59KK's strict "KKVer" but matches this strict pattern. The strict
    // pass covers every row before any fallback, so this row beats Kelto59KK's earlier fallback.
    add(M::kelto59, E::escPos, "Kelto59", "^Kelto59(JN| ROP| ROP JN)?(J5P|J8P)?Ver.*",
        "^Kelto[0-9]{2}.*\\(ESP-001\\)$", Caps{});
    add(M::harlo986, E::escPos, "Harlo986", "^Harlo986.*", "^Harlo986 \\(ESP-001\\)$", Caps{});
    add(M::vorne199, E::orvoLine, "Vorne199", "^DJ1.*", "^Vorne1[0-9]{2} \\(ORV_T-001\\)$", Caps{});
    return rows;
}

}  // namespace

namespace {

// Both tables are built once, on first use, under this lock, and never destroyed: discovery and open read
// them from worker threads, which may still run at exit. The lock is constant-initialised, so that fork's
// prepare step takes it without making anything.
constinit std::mutex buildMutex;
// Each pointer stays null until its table is built, then never changes, because the table is never
// freed.
std::atomic<const std::vector<PrinterSpecTable::Row>*> builtBase{nullptr};
std::atomic<const std::vector<PrinterSpecTable::Row>*> builtAll{nullptr};

// With the build lock held.
const std::vector<PrinterSpecTable::Row>& baseLocked() {
    // Checked again under the lock, because baseSpecTable or specTable may have built the base
    // table first.
    if (const auto* rows = builtBase.load(std::memory_order_acquire)) return *rows;
    const auto* rows = new std::vector<PrinterSpecTable::Row>(buildBase());
    builtBase.store(rows, std::memory_order_release);
    return *rows;
}

}  // namespace

// Only the base rows. It does not replace the compiler model table; specTable does that.
const std::vector<PrinterSpecTable::Row>& PrinterSpecTable::baseSpecTable() {
    if (const auto* rows = builtBase.load(std::memory_order_acquire)) return *rows;
    std::lock_guard guard(buildMutex);
    return baseLocked();
}

// The second load under the lock stops two threads that both missed the fast path from building
// the table twice.
const std::vector<PrinterSpecTable::Row>& PrinterSpecTable::specTable() {
    if (const auto* rows = builtAll.load(std::memory_order_acquire)) return *rows;
    std::lock_guard guard(buildMutex);
    if (const auto* rows = builtAll.load(std::memory_order_acquire)) return *rows;
    // A copy, so the base table stays published on its own for baseSpecTable.
    std::vector<Row> all = baseLocked();
    for (auto& row : buildAdded()) all.push_back(std::move(row));
    // The compile call reads the model names from the core's table; hand it ours.
    std::vector<PrinterSpecConstants::Row> names;
    names.reserve(all.size());
    for (const auto& [model, s] : all)
        names.emplace_back(model, CompilerModelSpec{s.velmarCommandParserModelName});
    // Done under the lock and before builtAll is stored, so a reader that sees the table also sees
    // the compiler names taken from it, in row order.
    PrinterSpecConstants::replaceCompilerModelTable(std::move(names));
    const auto* rows = new std::vector<Row>(std::move(all));
    builtAll.store(rows, std::memory_order_release);
    return *rows;
}

// Pairs with releaseBuildAfterFork. Model detection's fork handlers take the compile lock first
// and then this one, in the same order a compile takes them. A thread already holding this lock
// must not call it.
void PrinterSpecTable::holdBuildForFork() noexcept {
    buildMutex.lock();
}

void PrinterSpecTable::releaseBuildAfterFork() noexcept {
    buildMutex.unlock();
}

// A linear search that builds the full table on first use. It returns a copy of the first row
// whose model matches, or nullopt if no row has that model.
std::optional<PrinterSpec> PrinterSpecTable::findSpec(OrvoPrinterModel model) {
    for (const auto& [key, s] : specTable())
        if (key == model) return s;
    return std::nullopt;
}

}  // namespace Prelix10
