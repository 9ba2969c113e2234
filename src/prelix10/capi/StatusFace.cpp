/*
 * Gives C callers read access to a printer status: its flags, its description, and a JSON object
 * of its detail properties, plus copying and release of the handle. Every call resolves the handle
 * through statusOf, which also refuses a handle whose status pointer is empty; copy and release
 * are the exceptions. Texts handed out are owned by the caller. A handle marked borrowed is never
 * freed by release.
 */
#include "prelix10/capi/StatusFace.hpp"

#include <nlohmann/json.hpp>

#include "prelix10/capi/CApiSupport.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;

namespace Prelix10::CApi {

// Properties are keyed by name, in the order getAllProperties yields them. A value that is an
// empty shared_ptr, or of none of the three listed types, becomes JSON null instead of being
// dropped. For example, a NullableBool holding true gives "name":true, and a drawer method gives
// its integer value. A NULL detail gives "{}".
std::string detailJson(const OrvoPrinterStatusDetail* detail) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (detail != nullptr) {
        for (const auto& [name, value] : detail->getAllProperties()) {
            nlohmann::ordered_json entry;
            if (const auto* flag = std::get_if<std::shared_ptr<NullableBool>>(&value); flag && *flag) {
                entry = (*flag)->value;
            } else if (const auto* number = std::get_if<std::shared_ptr<NullableInt>>(&value);
                       number && *number) {
                entry = (*number)->value;
            } else if (const auto* method = std::get_if<std::shared_ptr<NullableDrawerOpenedMethod>>(&value);
                       method && *method) {
                entry = static_cast<int>((*method)->value);
            }
            object[name] = std::move(entry);
        }
    }
    return object.dump();
}

}  // namespace Prelix10::CApi

namespace {
// checked alone is not enough here: a live handle may hold an empty status, and that is refused as
// an invalid handle.
const OrvoPrinterStatus& statusOf(const prelix10_status* handle) {
    const auto& checkedHandle = checked(handle, "status");
    if (!checkedHandle.status) throw argumentError("Invalid handle: status.");
    return *checkedHandle.status;
}
}  // namespace

extern "C" {

int prelix10_status_get_flags(const prelix10_status* status, prelix10_status_flags* flags,
                              prelix10_error** error) {
    return guarded(error, [&] {
        const auto& object = statusOf(status);
        // The status is resolved before flags is checked, so a bad handle is reported ahead of a
        // NULL flags pointer.
        if (flags == nullptr) throw argumentError("Invalid argument: flags is NULL.");
        flags->has_error = object.hasError() ? 1 : 0;
        flags->cover_open = object.coverOpen() ? 1 : 0;
        flags->drawer_open_close_signal = object.drawerOpenCloseSignal() ? 1 : 0;
        flags->paper_empty = object.paperEmpty() ? 1 : 0;
        flags->paper_near_empty = object.paperNearEmpty() ? 1 : 0;
    });
}

int prelix10_status_get_description(const prelix10_status* status, char** description,
                                    prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(description, "description");
        out = nullptr;
        out = ownedText(statusOf(status).description());
    });
}

int prelix10_status_get_detail_json(const prelix10_status* status, char** detail_json,
                                    prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(detail_json, "detail_json");
        out = nullptr;
        out = ownedText(detailJson(statusOf(status).detail().get()));
    });
}

// The new handle shares the same status object rather than duplicating it, and the result is NULL
// on failure. checked is used directly, so a handle with an empty status is copied rather than
// refused.
prelix10_status* prelix10_status_copy(const prelix10_status* status, prelix10_error** error) {
    return guardedValue<prelix10_status*>(error, nullptr, [&] {
        const auto& checkedHandle = checked(status, "status");
        return newHandle<prelix10_status>(checkedHandle.status);
    });
}

// A NULL pointer or anything lookup does not know is ignored, and a borrowed handle is left to its
// lender.
void prelix10_status_release(prelix10_status* status) {
    const auto object = lookup(status);
    if (object && !object->borrowed) releaseHandle(status);
}

}  // extern "C"
