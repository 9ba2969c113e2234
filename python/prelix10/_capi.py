"""The ctypes declarations of the C interface, all in one place.

Owned char* results are declared c_void_p: a c_char_p result is converted to bytes at once and its
pointer is lost, so it could never be released.
"""
import ctypes
import os
from ctypes import (CFUNCTYPE, POINTER, Structure, c_char_p, c_double, c_int, c_int64, c_size_t, c_uint8,
                    c_uint16, c_void_p)


# The structs the caller fills (delegate tables, spool job settings, access point) begin with a size_t size,
# set to their sizeof: the library reads only the fields that size covers.
def _sized_fields(fields):
    return [("size", c_size_t)] + fields


def sized(struct_type, **values):
    """A caller-filled struct with its size field set."""
    record = struct_type(**values)
    record.size = ctypes.sizeof(struct_type)
    return record


class Error(Structure):
    _fields_ = [("domain", c_char_p), ("code", c_int), ("message", c_char_p), ("detail_code", c_int),
                ("status", c_void_p), ("user_info_keys", POINTER(c_char_p)), ("user_info_key_count", c_size_t),
                ("job_fate", c_int)]


class StatusFlags(Structure):
    _fields_ = [("has_error", c_int), ("cover_open", c_int), ("drawer_open_close_signal", c_int),
                ("paper_empty", c_int), ("paper_near_empty", c_int)]


class SpoolJobSettings(Structure):
    _fields_ = _sized_fields([("is_retry_enabled", c_int), ("timeout", c_int64), ("note", c_char_p)])


class SpoolJobStatus(Structure):
    _fields_ = [("job_id", c_int64), ("job_state", c_int), ("elapsed_time", c_int64),
                ("job_received_interface", c_int), ("app_info", c_char_p), ("host_model", c_char_p),
                ("host_os", c_char_p), ("host_ip_address", c_char_p), ("job_settings", SpoolJobSettings)]


class ApInfo(Structure):
    _fields_ = _sized_fields([("wlan_mode", c_int), ("ssid", c_char_p), ("security_type", c_int),
                              ("password", c_char_p)])


class FoundApInfo(Structure):
    _fields_ = [("ssid", c_char_p), ("bssid", c_char_p), ("channel", c_int), ("rssi", c_int),
                ("security", c_char_p)]


class CurrentWLanInfo(Structure):
    _fields_ = [("ssid", c_char_p), ("mode", c_int), ("channel", c_int), ("bssid", c_char_p),
                ("security_type", c_int), ("rssi", c_int), ("is_passed_ssid", c_int),
                ("is_passed_security_type", c_int), ("is_passed_security_key", c_int)]


ErrorP = POINTER(Error)
ErrOut = POINTER(ErrorP)

Completion = CFUNCTYPE(None, c_void_p, ErrorP)
VoidCompletion = CFUNCTYPE(None, c_void_p)
BytesCompletion = CFUNCTYPE(None, c_void_p, POINTER(c_uint8), c_size_t, ErrorP)
StringCompletion = CFUNCTYPE(None, c_void_p, c_char_p, ErrorP)
IntCompletion = CFUNCTYPE(None, c_void_p, c_int64, ErrorP)
StatusCompletion = CFUNCTYPE(None, c_void_p, c_void_p, ErrorP)
SpoolStatusCompletion = CFUNCTYPE(None, c_void_p, POINTER(SpoolJobStatus), ErrorP)
SpoolListCompletion = CFUNCTYPE(None, c_void_p, POINTER(SpoolJobStatus), c_size_t, ErrorP)
CurrentWLanCompletion = CFUNCTYPE(None, c_void_p, POINTER(CurrentWLanInfo), ErrorP)
FoundApCompletion = CFUNCTYPE(None, c_void_p, POINTER(FoundApInfo), c_size_t, ErrorP)

# Delegate event shapes: (context, object handle, ...).
PrinterEvent = CFUNCTYPE(None, c_void_p, c_void_p)
PrinterErrorEvent = CFUNCTYPE(None, c_void_p, c_void_p, ErrorP)
DrawerSwitchEvent = CFUNCTYPE(None, c_void_p, c_void_p, c_int)
DrawerDetailEvent = CFUNCTYPE(None, c_void_p, c_void_p, c_char_p)
InputReceiveEvent = CFUNCTYPE(None, c_void_p, c_void_p, POINTER(c_uint8), c_size_t)
FoundPrinterEvent = CFUNCTYPE(None, c_void_p, c_void_p, c_void_p)
DiscoveryEvent = CFUNCTYPE(None, c_void_p, c_void_p)
FirmwareProgressEvent = CFUNCTYPE(None, c_void_p, c_void_p, c_int)
# The last entry of every delegate table: called once with the context when the library is done with the table.
ReleaseContext = CFUNCTYPE(None, c_void_p)


class WLanServiceStatus(Structure):
    _fields_ = [("is_infrastructure_mode", c_int), ("is_connected_wired_lan", c_int), ("is_wlan_disabled", c_int),
                ("is_ap_connection_succeeded", c_int)]


def _table(*events):
    """A delegate table: the leading context, the named events with their shapes, then release_context."""
    class Table(Structure):
        _fields_ = _sized_fields([("context", c_void_p)] + list(events) + [("release_context", ReleaseContext)])
    return Table


PrinterDelegate = _table(("communication_error_did_occur", PrinterErrorEvent), ("printer_is_ready", PrinterEvent),
                         ("printer_did_have_error", PrinterEvent), ("printer_is_paper_ready", PrinterEvent),
                         ("printer_is_paper_near_empty", PrinterEvent), ("printer_is_paper_empty", PrinterEvent),
                         ("printer_is_cover_open", PrinterEvent), ("printer_is_cover_close", PrinterEvent))
DrawerDelegate = _table(("communication_error_did_occur", PrinterErrorEvent), ("did_switch", DrawerSwitchEvent),
                        ("did_switch_status_details", DrawerDetailEvent))
InputDeviceDelegate = _table(("communication_error_did_occur", PrinterErrorEvent), ("did_connect", PrinterEvent),
                             ("did_disconnect", PrinterEvent), ("did_receive", InputReceiveEvent))
DisplayDelegate = _table(("communication_error_did_occur", PrinterErrorEvent), ("did_connect", PrinterEvent),
                         ("did_disconnect", PrinterEvent))
DiscoveryDelegate = _table(("did_find_printer", FoundPrinterEvent), ("did_finish_discovery", DiscoveryEvent),
                           ("did_fail_discovery", PrinterErrorEvent))
SettingDeviceDiscoveryDelegate = _table(("manager_did_find", FoundPrinterEvent),
                                        ("manager_did_finish_discovery", DiscoveryEvent))
FirmwareUpdateDelegate = _table(("firmware_update_progress", FirmwareProgressEvent),
                                ("firmware_update_transmit_complete", PrinterEvent),
                                ("firmware_update_error_did_occur", PrinterErrorEvent))

H = c_void_p
SIGNATURES = {
    "version": (c_char_p, []),
    "error_release": (None, [ErrorP]),
    "string_release": (None, [c_void_p]),
    "bytes_release": (None, [c_void_p]),
    "lan_use_loopback": (c_int, [c_uint16, c_uint16, c_uint16, ErrOut]),
    "status_get_flags": (c_int, [H, POINTER(StatusFlags), ErrOut]),
    "status_get_description": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "status_get_detail_json": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "printer_create": (c_int, [c_int, c_char_p, c_int, POINTER(c_void_p), ErrOut]),
    "printer_release": (None, [H]),
    "printer_get_identifier": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "printer_get_interface_type": (c_int, [H, POINTER(c_int), ErrOut]),
    "printer_get_model_name": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "printer_get_description": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "printer_get_timeout": (c_int, [H, c_int, POINTER(c_int), ErrOut]),
    "printer_set_timeout": (c_int, [H, c_int, c_int, ErrOut]),
    "printer_is_opened": (c_int, [H, POINTER(c_int), ErrOut]),
    "printer_get_information_json": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "printer_open": (c_int, [H, Completion, c_void_p, ErrOut]),
    "printer_close": (c_int, [H, VoidCompletion, c_void_p, ErrOut]),
    "printer_write": (c_int, [H, c_char_p, c_size_t, c_int, Completion, c_void_p, ErrOut]),
    "printer_read": (c_int, [H, c_int, BytesCompletion, c_void_p, ErrOut]),
    "printer_print_raw": (c_int, [H, c_char_p, c_size_t, Completion, c_void_p, ErrOut]),
    "printer_print_command": (c_int, [H, c_char_p, Completion, c_void_p, ErrOut]),
    "printer_spool_print": (c_int, [H, c_char_p, POINTER(SpoolJobSettings), IntCompletion, c_void_p, ErrOut]),
    "printer_read_status": (c_int, [H, StatusCompletion, c_void_p, ErrOut]),
    "printer_read_spool_job_status": (c_int, [H, c_int64, SpoolStatusCompletion, c_void_p, ErrOut]),
    "printer_read_spool_job_status_list": (c_int, [H, c_int64, SpoolListCompletion, c_void_p, ErrOut]),
    "printer_write_configuration": (c_int, [H, c_char_p, IntCompletion, c_void_p, ErrOut]),
    "printer_read_configuration": (c_int, [H, c_char_p, StringCompletion, c_void_p, ErrOut]),
    "printer_read_default_configuration": (c_int, [H, StringCompletion, c_void_p, ErrOut]),
    "printer_set_printer_delegate": (c_int, [H, POINTER(PrinterDelegate), ErrOut]),
    "printer_set_drawer_delegate": (c_int, [H, POINTER(DrawerDelegate), ErrOut]),
    "printer_set_input_device_delegate": (c_int, [H, POINTER(InputDeviceDelegate), ErrOut]),
    "printer_set_display_delegate": (c_int, [H, POINTER(DisplayDelegate), ErrOut]),
    "printer_get_setting": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "printer_setting_release": (None, [H]),
    "printer_setting_get_firmware": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "printer_setting_firmware_release": (None, [H]),
    "printer_setting_firmware_get_current_version": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "printer_setting_firmware_get_latest_version": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "printer_setting_firmware_is_updatable": (c_int, [H, POINTER(c_int), ErrOut]),
    "printer_setting_firmware_set_update_delegate": (c_int, [H, POINTER(FirmwareUpdateDelegate), ErrOut]),
    "printer_setting_firmware_read_current_version": (c_int, [H, StringCompletion, c_void_p, ErrOut]),
    "printer_setting_firmware_check_versions": (c_int, [H, Completion, c_void_p, ErrOut]),
    "printer_builder_create": (c_int, [POINTER(c_void_p), ErrOut]),
    "printer_builder_release": (None, [H]),
    "printer_builder_style_alignment": (c_int, [H, c_int, ErrOut]),
    "printer_builder_style_font": (c_int, [H, c_int, ErrOut]),
    "printer_builder_style_bold": (c_int, [H, c_int, ErrOut]),
    "printer_builder_style_invert": (c_int, [H, c_int, ErrOut]),
    "printer_builder_style_underline": (c_int, [H, c_int, ErrOut]),
    "printer_builder_style_magnification": (c_int, [H, c_int, c_int, ErrOut]),
    "printer_builder_action_print_text": (c_int, [H, c_char_p, ErrOut]),
    "printer_builder_action_feed": (c_int, [H, c_double, ErrOut]),
    "printer_builder_action_feed_line": (c_int, [H, c_int, ErrOut]),
    "printer_builder_action_cut": (c_int, [H, c_int, ErrOut]),
    "printer_builder_action_print_barcode": (c_int, [H, c_char_p, c_int, c_double, c_int, ErrOut]),
    "printer_builder_action_print_qr_code": (c_int, [H, c_char_p, c_int, c_int, ErrOut]),
    "printer_builder_action_print_image": (c_int, [H, c_char_p, c_int, c_int, c_int, c_int, c_int, ErrOut]),
    "printer_builder_action_print_image_file": (c_int, [H, c_char_p, c_int, c_int, c_int, ErrOut]),
    "printer_builder_action_print_image_data": (c_int, [H, c_char_p, c_size_t, c_int, c_int, c_int, ErrOut]),
    "printer_setting_firmware_update": (c_int, [H, Completion, c_void_p, ErrOut]),
    "setting_device_create": (c_int, [c_int, c_char_p, c_int, POINTER(c_void_p), ErrOut]),
    "setting_device_release": (None, [H]),
    "setting_device_get_open_timeout": (c_int, [H, POINTER(c_int), ErrOut]),
    "setting_device_set_open_timeout": (c_int, [H, c_int, ErrOut]),
    "setting_device_get_communication_timeout": (c_int, [H, POINTER(c_int), ErrOut]),
    "setting_device_set_communication_timeout": (c_int, [H, c_int, ErrOut]),
    "setting_device_get_ble_rssi": (c_int, [H, POINTER(c_int), ErrOut]),
    "setting_device_is_opened": (c_int, [H, POINTER(c_int), ErrOut]),
    "setting_device_get_information": (c_int, [H, POINTER(c_int), POINTER(c_int), POINTER(c_int),
                                               POINTER(c_void_p), POINTER(c_void_p), ErrOut]),
    "setting_device_get_description": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "setting_device_open": (c_int, [H, Completion, c_void_p, ErrOut]),
    "setting_device_close": (c_int, [H, VoidCompletion, c_void_p, ErrOut]),
    "setting_device_write": (c_int, [H, c_char_p, c_size_t, c_int, Completion, c_void_p, ErrOut]),
    "setting_device_read": (c_int, [H, c_int, BytesCompletion, c_void_p, ErrOut]),
    "setting_device_discovery_manager_create": (c_int, [POINTER(c_int), c_size_t, POINTER(c_void_p), ErrOut]),
    "setting_device_discovery_manager_release": (None, [H]),
    "setting_device_discovery_manager_set_delegate": (c_int, [H, POINTER(SettingDeviceDiscoveryDelegate), ErrOut]),
    "setting_device_discovery_manager_get_discovery_time": (c_int, [H, POINTER(c_int64), ErrOut]),
    "setting_device_discovery_manager_set_discovery_time": (c_int, [H, c_int64, ErrOut]),
    "setting_device_discovery_manager_is_enabled_find_same_device": (c_int, [H, POINTER(c_int), ErrOut]),
    "setting_device_discovery_manager_set_is_enabled_find_same_device": (c_int, [H, c_int, ErrOut]),
    "setting_device_discovery_manager_start_discovery": (c_int, [H, ErrOut]),
    "setting_device_discovery_manager_stop_discovery": (c_int, [H, ErrOut]),
    "wlan_setting_create_from_setting_device": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "wlan_setting_get_setting_device": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "wlan_setting_get_service_status": (c_int, [H, POINTER(c_int), POINTER(WLanServiceStatus), ErrOut]),
    "document_builder_create": (c_int, [POINTER(c_void_p), ErrOut]),
    "document_builder_release": (None, [H]),
    "document_builder_add_printer": (c_int, [H, H, ErrOut]),
    "document_builder_add_drawer_open": (c_int, [H, c_int, c_int, ErrOut]),
    "document_builder_add_raw": (c_int, [H, c_char_p, c_size_t, ErrOut]),
    "document_builder_get_commands": (c_int, [H, POINTER(c_void_p), ErrOut]),
    "wlan_setting_create": (c_int, [c_int, c_char_p, c_int, POINTER(c_void_p), ErrOut]),
    "wlan_setting_release": (None, [H]),
    "wlan_setting_init_setting": (c_int, [H, Completion, c_void_p, ErrOut]),
    "wlan_setting_load_current_info": (c_int, [H, CurrentWLanCompletion, c_void_p, ErrOut]),
    "wlan_setting_setup_connection": (c_int, [H, POINTER(ApInfo), Completion, c_void_p, ErrOut]),
    "wlan_setting_fetch_nearby_access_point_info": (c_int, [H, FoundApCompletion, c_void_p, ErrOut]),
    "ap_info_get_description": (c_int, [POINTER(ApInfo), POINTER(c_void_p), ErrOut]),
    "discovery_create": (c_int, [POINTER(c_int), c_size_t, POINTER(c_void_p), ErrOut]),
    "discovery_release": (None, [H]),
    "discovery_set_delegate": (c_int, [H, POINTER(DiscoveryDelegate), ErrOut]),
    "discovery_set_time": (c_int, [H, c_int64, ErrOut]),
    "discovery_start": (c_int, [H, ErrOut]),
    "discovery_stop": (c_int, [H, ErrOut]),
}

# Functions a newer library adds; on an older one they stay absent rather than failing the load.
OPTIONAL = {
    "firmware_cloud_set_service_url": (c_int, [c_char_p, ErrOut]),
    "firmware_cloud_get_service_url": (c_int, [POINTER(c_void_p), ErrOut]),
    "firmware_cloud_set_ca_file": (c_int, [c_char_p, ErrOut]),
}


class Library:
    """The loaded library with its functions declared, reached as lib.name for prelix10_name."""

    def __init__(self, path):
        self.path = path
        self.dll = ctypes.CDLL(path)
        missing = [name for name in SIGNATURES if not hasattr(self.dll, "prelix10_" + name)]
        if missing:
            raise OSError("%s lacks prelix10_%s (an older library?)" % (path, missing[0]))
        for name, (restype, argtypes) in SIGNATURES.items():
            function = getattr(self.dll, "prelix10_" + name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)
        for name, (restype, argtypes) in OPTIONAL.items():
            function = getattr(self.dll, "prelix10_" + name, None)
            if function is not None:
                function.restype = restype
                function.argtypes = argtypes
                setattr(self, name, function)


def library_paths(explicit=None):
    """Where the library may be, in the order to try: the argument, else $PRELIX10_LIBRARY, else where the
    install put it (relative to the package in the install tree, then the install's absolute lib folder, for a
    copy of the package that pip placed elsewhere), else the system's search for libprelix10.so."""
    if explicit:
        return [os.fspath(explicit)]
    if os.environ.get("PRELIX10_LIBRARY"):
        return [os.environ["PRELIX10_LIBRARY"]]
    candidates = []
    try:
        from . import _paths  # written at install time
        here = os.path.dirname(os.path.abspath(__file__))
        candidates.append(os.path.normpath(os.path.join(here, _paths.LIBRARY)))
        absolute = getattr(_paths, "ABSOLUTE_LIBRARY", None)
        if absolute and absolute not in candidates:
            candidates.append(absolute)
    except ImportError:
        pass
    candidates.append("libprelix10.so")
    return candidates


def library_path(explicit=None):
    """The first place library_paths gives that exists (or the system's search as the last resort)."""
    paths = library_paths(explicit)
    for path in paths[:-1]:
        if os.path.exists(path):
            return path
    return paths[-1]


# ---- The library as a whole: its version number, the names of its values, its log, the LAN's networks ----
# The name functions return static text, so c_char_p (copied to bytes, nothing to release) is right for them.
LIBRARY_SIGNATURES = {
    "version_number": (c_int, []),
    "error_kind_name": (c_char_p, [c_int]),
    "error_detail_name": (c_char_p, [c_int]),
    "model_name": (c_char_p, [c_int]),
    "emulation_name": (c_char_p, [c_int]),
    "log_set_level": (c_int, [c_int, ErrOut]),
    "log_get_level": (c_int, [POINTER(c_int), ErrOut]),
    "log_set_directory": (c_int, [c_char_p, ErrOut]),
    "log_get_directory": (c_int, [POINTER(c_void_p), ErrOut]),
    "lan_use_system_networks": (c_int, [ErrOut]),
    "callbacks_cut_off": (None, []),
}
SIGNATURES.update(LIBRARY_SIGNATURES)

# ---- Templates: the printer's template document and a printer builder's template extension ----
TEMPLATE_SIGNATURES = {
    "printer_set_template": (c_int, [H, c_char_p, ErrOut]),
    "printer_get_template": (c_int, [H, POINTER(c_void_p), ErrOut]),
}
SIGNATURES.update(TEMPLATE_SIGNATURES)
OPTIONAL["printer_builder_set_template_extension"] = (c_int, [H, c_int, ErrOut])
