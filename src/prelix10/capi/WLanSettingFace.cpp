// The C face of the wireless LAN setting object and its value types.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/capi/SettingFaceHandles.hpp"
#include "prelix10/capi/SizedTables.hpp"
#include "prelix10/capi/prelix10.h"
#include "prelix10/wlan/APInfo.hpp"
#include "prelix10/wlan/CurrentWLanInfo.hpp"
#include "prelix10/wlan/FoundAPInfo.hpp"
#include "prelix10/wlan/OrvoWLanSetting.hpp"
#include "prelix10/wlan/WLanMode.hpp"
#include "prelix10/wlan/WLanSecurityType.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;

namespace {

// The reference lives only as long as the handle's shared_ptr keeps the setting. Asynchronous
// calls below copy the shared_ptr instead.
OrvoWLanSetting& settingOf(const prelix10_wlan_setting* handle) {
    return *checked(handle, "setting").setting;
}

// The C security-type constants 0 through 5 index allCases() and the description table directly.
constexpr int kSecurityTypeCount = 6;

// Values outside 0..255 are refused before narrowing, so 257 is not wrapped to 1. Within range,
// WLanModes::fromRawValue decides.
std::optional<WLanMode> modeFrom(int mode) {
    if (mode < 0 || mode > 0xFF) return std::nullopt;
    return WLanModes::fromRawValue(static_cast<std::uint8_t>(mode));
}

WLanMode requiredMode(int mode) {
    const auto value = modeFrom(mode);
    if (!value) throw argumentError("Invalid argument: wlan mode.");
    return *value;
}

// The C constant is a position in allCases(). For example, 3 picks the fourth case, and 6 or -1 is
// refused.
WLanSecurityType requiredSecurityType(int type) {
    if (type < 0 || type >= kSecurityTypeCount) throw argumentError("Invalid argument: security type.");
    return WLanSecurityType::allCases()[static_cast<std::size_t>(type)];
}

// This converts back through the case's own value(), not through its position in allCases().
int securityTypeConstant(const WLanSecurityType& type) {
    return static_cast<int>(type.value());
}

// A NULL string becomes an empty one here, whereas connectionSettingsFrom refuses a NULL
// identifier.
std::string textOf(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

// The fields past the caller's size count as 0 and NULL: a mode and a security type of 0 are no valid value.
APInfo apInfoFrom(const prelix10_ap_info& info) {
    // The size is checked first, so a size of 0 is refused before any field is read. Each later
    // field comes through fieldOr, which reads it only when the caller's size covers it whole. A
    // text field past the size becomes an empty string through textOf.
    requireSize(info, "prelix10_ap_info");
    // A typed NULL lets fieldOr deduce const char* for both its member and its fallback.
    const char* const none = nullptr;
    return APInfo(requiredMode(fieldOr(info, &prelix10_ap_info::wlan_mode, 0)),
                  textOf(fieldOr(info, &prelix10_ap_info::ssid, none)),
                  requiredSecurityType(fieldOr(info, &prelix10_ap_info::security_type, 0)),
                  textOf(fieldOr(info, &prelix10_ap_info::password, none)));
}

// The C view of a current-information record; its strings point into the record.
prelix10_current_wlan_info viewOf(const CurrentWLanInfo& info) {
    // The view's string pointers are only valid while info lives and is not changed.
    prelix10_current_wlan_info view{};
    view.ssid = info.ssid.c_str();
    view.mode = WLanModes::rawValue(info.mode);
    view.channel = info.channel;
    view.bssid = info.bssid.c_str();
    view.security_type = securityTypeConstant(info.securityType);
    view.rssi = info.rssi;
    view.is_passed_ssid = info.isPassedSsid ? 1 : 0;
    view.is_passed_security_type = info.isPassedSecurityType ? 1 : 0;
    view.is_passed_security_key = info.isPassedSecurityKey ? 1 : 0;
    return view;
}

// This is the error reported when a completion gets neither a value nor an error.
Prelix10Error unknownError() {
    return Prelix10Error(Prelix10ErrorKind::unknown, Prelix10ErrorMessage::unknownError);
}

}  // namespace

extern "C" {

// The results are string literals, so the caller never releases them. An unlisted constant gives
// NULL.
const char* prelix10_wlan_mode_description(int mode) {
    switch (mode) {
        case PRELIX10_WLAN_MODE_UNKNOWN:
            return "unknown";
        case PRELIX10_WLAN_MODE_INFRASTRUCTURE:
            return "infrastructure";
        case PRELIX10_WLAN_MODE_ACCESS_POINT:
            return "accessPoint";
        default:
            return nullptr;
    }
}

// The table is indexed by the constant itself. For example, 4 gives "wpa3SAE", and -1 or 6 gives
// NULL.
const char* prelix10_wlan_security_type_description(int security_type) {
    static const char* const kDescriptions[kSecurityTypeCount] = {"unknown",      "open",    "wpaPersonal",
                                                                  "wpa2Personal", "wpa3SAE", "auto"};
    if (security_type < 0 || security_type >= kSecurityTypeCount) return nullptr;
    return kDescriptions[security_type];
}

int prelix10_wlan_security_type_raw_value(int security_type, const uint8_t** bytes, size_t* size,
                                          prelix10_error** error) {
    return guarded(error, [&] {
        auto& outBytes = required(bytes, "bytes");
        auto& outSize = required(size, "size");
        // Static copies of every case's bytes, so the caller never releases them.
        static const auto& kRaw = *new std::array<std::vector<std::uint8_t>, kSecurityTypeCount>([] {
            std::array<std::vector<std::uint8_t>, kSecurityTypeCount> raw;
            for (int i = 0; i < kSecurityTypeCount; ++i)
                raw[static_cast<std::size_t>(i)] =
                    WLanSecurityType::allCases()[static_cast<std::size_t>(i)].rawValue();
            return raw;
        }());
        // This runs only for its refusal: an out-of-range constant fails the call before the cache
        // is indexed.
        requiredSecurityType(security_type);
        const auto& raw = kRaw[static_cast<std::size_t>(security_type)];
        outBytes = raw.data();
        outSize = raw.size();
    });
}

int prelix10_wlan_security_type_from_raw_value(const uint8_t* data, size_t size, int* security_type,
                                               prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(security_type, "security_type");
        // The pointer may be NULL only when size is 0, in which case it reads as an empty span.
        // What an unmatched sequence maps to is decided by fromRawValue.
        if (data == nullptr && size != 0) throw argumentError("Invalid argument: data.");
        const std::span<const std::uint8_t> raw(data, data == nullptr ? 0 : size);
        out = securityTypeConstant(WLanSecurityType::fromRawValue(raw));
    });
}

int prelix10_ap_info_get_description(const prelix10_ap_info* ap_info, char** description,
                                     prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(description, "description");
        out = nullptr;
        const auto& info = required(ap_info, "ap_info");
        // The description is built through apInfoFrom, so the same size rule applies, and an
        // invalid mode or security type fails the call.
        out = ownedText(apInfoFrom(info).description());
    });
}

int prelix10_found_ap_info_get_description(const prelix10_found_ap_info* found, char** description,
                                           prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(description, "description");
        out = nullptr;
        const auto& info = required(found, "found");
        // This struct has no size field; each NULL string becomes empty.
        const FoundAPInfo value(textOf(info.ssid), textOf(info.bssid), info.channel, info.rssi,
                                textOf(info.security));
        out = ownedText(value.description());
    });
}

int prelix10_current_wlan_info_get_description(const prelix10_current_wlan_info* info, char** description,
                                               prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(description, "description");
        out = nullptr;
        const auto& c = required(info, "info");
        // Mode and security type are validated as they are for setup, so an out-of-range value
        // fails the call instead of being described.
        const CurrentWLanInfo value(textOf(c.ssid), requiredMode(c.mode), c.channel, textOf(c.bssid),
                                    requiredSecurityType(c.security_type), c.rssi, c.is_passed_ssid != 0,
                                    c.is_passed_security_type != 0, c.is_passed_security_key != 0);
        out = ownedText(value.description());
    });
}

// The output is cleared first and set only once the handle exists. The interface type is not
// checked here.
int prelix10_wlan_setting_create(int interface_type, const char* identifier, int auto_switch_interface,
                                 prelix10_wlan_setting** setting, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(setting, "setting");
        out = nullptr;
        auto object = OrvoWLanSetting::create(
            connectionSettingsFrom(interface_type, identifier, auto_switch_interface));
        out = newHandle<prelix10_wlan_setting>(std::move(object));
    });
}

int prelix10_wlan_setting_create_from_setting_device(const prelix10_setting_device* device,
                                                     prelix10_wlan_setting** setting,
                                                     prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(setting, "setting");
        out = nullptr;
        // The new setting is built from the device object, and the caller owns the new handle.
        const auto& source = *checked(device, "device").device;
        out = newHandle<prelix10_wlan_setting>(OrvoWLanSetting::create(source));
    });
}

void prelix10_wlan_setting_release(prelix10_wlan_setting* setting) {
    releaseHandle(setting);
}

int prelix10_wlan_setting_get_setting_device(const prelix10_wlan_setting* setting,
                                             prelix10_setting_device** device, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(device, "device");
        out = nullptr;
        // A setting converts to a device pointer. The new device handle shares the setting's
        // object, and the caller releases it with prelix10_setting_device_release.
        std::shared_ptr<OrvoSettingDevice> object = checked(setting, "setting").setting;
        out = newHandle<prelix10_setting_device>(std::move(object));
    });
}

int prelix10_wlan_setting_get_service_status(const prelix10_wlan_setting* setting, int* has_status,
                                             prelix10_wlan_setting_service_status* status,
                                             prelix10_error** error) {
    return guarded(error, [&] {
        auto& present = required(has_status, "has_status");
        auto& out = required(status, "status");
        const auto value = settingOf(setting).serviceStatus();
        present = value ? 1 : 0;
        // Both pointers are required, but when there is no status, *status keeps whatever it held;
        // only has_status tells the two cases apart.
        if (!value) return;
        out.is_infrastructure_mode = value->isInfrastructureMode ? 1 : 0;
        out.is_connected_wired_lan = value->isConnectedWiredLan ? 1 : 0;
        out.is_wlan_disabled = value->isWlanDisabled ? 1 : 0;
        out.is_ap_connection_succeeded = value->isAPConnectionSucceeded ? 1 : 0;
    });
}

int prelix10_wlan_setting_init_setting(prelix10_wlan_setting* setting, prelix10_completion completion,
                                       void* context, prelix10_error** error) {
    return guarded(error, [&] {
        // The copied shared_ptr keeps the setting alive at least until the call returns, even if
        // the handle is released on another thread.
        auto object = checked(setting, "setting").setting;
        object->initSetting(errorCompletion(completion, context));
    });
}

int prelix10_wlan_setting_load_current_info(prelix10_wlan_setting* setting,
                                            prelix10_current_wlan_info_completion completion, void* context,
                                            prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(setting, "setting").setting;
        object->loadCurrentInfo(
            [completion, context](std::optional<CurrentWLanInfo> info, std::optional<Prelix10Error> failure) {
                if (completion == nullptr) return;
                // A result with neither info nor an error becomes an unknown error. On failure the
                // callback gets a NULL info pointer.
                if (!info && !failure) failure = unknownError();
                const BorrowedError borrowed(failure);
                prelix10_current_wlan_info view{};
                // The view points into info, which outlives the callback because it is this
                // lambda's parameter.
                if (!failure) view = viewOf(*info);
                callOut([&] { completion(context, failure ? nullptr : &view, borrowed.get()); });
            });
    });
}

int prelix10_wlan_setting_setup_connection(prelix10_wlan_setting* setting, const prelix10_ap_info* ap_info,
                                           prelix10_completion completion, void* context,
                                           prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(setting, "setting").setting;
        // The caller's struct is converted into an APInfo holding copies of its strings before
        // setupConnection is called, so the struct need not outlive this call.
        APInfo info = apInfoFrom(required(ap_info, "ap_info"));
        object->setupConnection(std::move(info), errorCompletion(completion, context));
    });
}

int prelix10_wlan_setting_fetch_nearby_access_point_info(prelix10_wlan_setting* setting,
                                                         prelix10_found_ap_info_completion completion,
                                                         void* context, prelix10_error** error) {
    return guarded(error, [&] {
        auto object = checked(setting, "setting").setting;
        object->fetchNearbyAccessPointInfo(
            [completion, context](std::optional<std::vector<FoundAPInfo>> found,
                                  std::optional<Prelix10Error> failure) {
                if (completion == nullptr) return;
                // A result with neither a list nor an error becomes an unknown error.
                if (!found && !failure) failure = unknownError();
                std::vector<prelix10_found_ap_info> views;
                if (!failure) {
                    try {
                        // A throw while building the views, such as running out of memory, becomes
                        // the error reported to the completion instead of escaping this lambda.
                        views.reserve(found->size() + 1);
                        for (const auto& ap : *found) {
                            views.push_back(prelix10_found_ap_info{ap.ssid.c_str(), ap.bssid.c_str(),
                                                                   ap.channel, ap.rssi, ap.security.c_str()});
                        }
                    } catch (...) {
                        failure = errorFromCurrentException();
                    }
                }
                const BorrowedError borrowed(failure);
                // An empty list is still a list: reserve gave it room, so its pointer is not NULL.
                const prelix10_found_ap_info* list = failure ? nullptr : views.data();
                const std::size_t count = failure ? 0 : views.size();
                // The views point into found's strings and are valid only during the callback.
                callOut([&] { completion(context, list, count, borrowed.get()); });
            });
    });
}

}  // extern "C"
