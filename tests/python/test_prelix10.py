#!/usr/bin/env python3
"""The Python package against the virtual printer on 127.0.0.1: run through run_with_virtual_printer.sh,
which appends the printer's ports. Run by the firmware cloud host with --cloud (which takes the service's
address, its authority's file and the printer's three ports that the host appends), FirmwareCloudTest
checks the versions against the local cloud server; it is skipped otherwise."""
import argparse
import ctypes
import os
import signal
import sys
import threading
import time
import unittest

import prelix10

ARGS = None


def setUpModule():
    prelix10.load(ARGS.library)
    if ARGS.data_port is not None:
        prelix10.lan_use_loopback(ARGS.data_port, ARGS.status_port, ARGS.discovery_port)


def receipt(text="Python test\n"):
    with prelix10.PrinterBuilder() as builder, prelix10.DocumentBuilder() as document:
        builder.action_print_text(text).action_cut()
        return document.add_printer(builder).get_commands()


class PrinterTest(unittest.TestCase):
    def setUp(self):
        self.printer = prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1")
        self.printer.open()

    def tearDown(self):
        self.printer.__exit__(None, None, None)

    def test_discovery_finds_the_printer_with_its_model(self):
        printers = prelix10.discover(1)
        self.assertTrue(printers)
        with printers[0] as found:
            self.assertTrue(found.identifier)
            self.assertNotEqual(found.model_name, "unknown")

    def test_print_and_status(self):
        self.printer.print_command(receipt())
        status = self.printer.get_status()
        self.assertFalse(status.has_error)
        self.assertIn("paperJamError", status.detail_json)

    def test_spool_print_then_job_status(self):
        job = self.printer.spool_print(receipt("spooled\n"), note="py")
        self.assertGreaterEqual(job, 0)
        self.assertEqual(self.printer.get_spool_job_status(job).job_id, job)
        self.assertIn(job, [j.job_id for j in self.printer.get_spool_job_status_list(10)])

    def test_configuration_set_then_read_back(self):
        self.printer.set_configuration('{"setting": {"x": 1}}')
        self.assertIn('"x"', self.printer.get_configuration())

    def test_firmware_version_read_through_the_setting_object(self):
        with prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1") as unopened:
            self.assertIsNone(unopened.setting())
        with self.printer.setting() as setting, setting.firmware() as firmware:
            version = firmware.read_current_version()
            self.assertTrue(version)
            self.assertEqual(firmware.current_version, version)

    def test_optional_callback_receives_value_and_error(self):
        got = threading.Event()
        results = []
        self.printer.get_status(callback=lambda value, error: (results.append((value, error)), got.set()))
        self.assertTrue(got.wait(20))
        self.assertIsNotNone(results[0][0])
        self.assertIsNone(results[0][1])

    def test_errors_are_exceptions_with_kind_code_and_message(self):
        with self.assertRaises(prelix10.Prelix10Error) as raised:
            self.printer.print_command("not a command document")
        self.assertTrue(raised.exception.message)
        self.assertEqual(raised.exception.kind, prelix10.ERROR_KINDS[raised.exception.code])
        with prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1") as closed:
            with self.assertRaises(prelix10.Prelix10Error) as raised:
                closed.get_status()
            self.assertEqual(raised.exception.kind, "invalidOperation")
        with self.assertRaises(prelix10.Prelix10Error) as raised:
            prelix10.PrinterBuilder().style_magnification(0, 9)
        self.assertEqual(raised.exception.kind, "argument")

    def test_a_released_object_is_refused(self):
        builder = prelix10.PrinterBuilder()
        builder.release()
        with self.assertRaises(prelix10.Prelix10Error):
            builder.action_print_text("x")

    def test_a_callback_that_raises_is_reported_and_the_library_goes_on(self):
        reported = []
        saved = prelix10.report_callback_error
        prelix10.report_callback_error = lambda: reported.append(sys.exc_info()[1])
        try:
            def boom(_value, _error):
                raise RuntimeError("from the callback")
            self.printer.get_status(callback=boom)
            self.assertFalse(self.printer.get_status().has_error)
            deadline = time.monotonic() + 20
            while not reported and time.monotonic() < deadline:
                time.sleep(0.01)
        finally:
            prelix10.report_callback_error = saved
        self.assertIsInstance(reported[0], RuntimeError)

    def test_delegate_events_reach_python_and_release_inside_an_event_ends_cleanly(self):
        self.printer.close()  # the printer takes one connection at a time
        ready = threading.Event()
        second = prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1")

        def on_ready(printer):
            # Releasing the printer from inside its own event: the thunk running now must survive.
            printer.release()
            ready.set()

        second.set_delegate("printer", printer_is_ready=on_ready)
        second.set_delegate("drawer", did_switch=lambda _p, _open: None)
        second.open()
        self.assertTrue(ready.wait(20))
        with self.assertRaises(TypeError):
            self.printer.set_delegate("printer", no_such_event=print)

    def test_release_inside_a_completion(self):
        self.printer.close()
        done = threading.Event()
        other = prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1")
        other.open(callback=lambda _v, _e: (other.release(), done.set()))
        self.assertTrue(done.wait(20))
        self.printer.open()
        self.assertEqual(self.printer.get_status().has_error, False)

    def test_ctrl_c_interrupts_a_blocking_call_quickly(self):
        # A discovery without a time limit runs until stopped: the wait is ended only by the interrupt.
        discovery = prelix10.Discovery(on_found=lambda _d, p: p.release())
        discovery.start(-1)
        try:
            self.assertLess(interrupt_delay(lambda: discovery.wait(30)), 1.0)
        finally:
            discovery.release()


class LibraryTest(unittest.TestCase):
    """The library as a whole: version number, names of values, the log settings, the LAN's networks."""

    def test_version_number_is_the_version_text(self):
        major, minor, patch = (int(part) for part in prelix10.version().split("."))
        self.assertEqual(prelix10.version_number(), (major << 16) | (minor << 8) | patch)

    def test_names_of_errors_models_and_emulations(self):
        with self.assertRaises(prelix10.Prelix10Error) as caught:
            prelix10.set_log_level(5)
        self.assertEqual(caught.exception.kind_name, "argument")
        self.assertEqual(caught.exception.kind_name, caught.exception.kind)
        self.assertEqual(caught.exception.detail_name, "none")
        self.assertEqual(prelix10.error_detail_name(2003), "bluetoothLeDeviceIsNotPaired")
        self.assertEqual(prelix10.error_kind_name(9), "unsupportedModel")
        self.assertEqual(prelix10.model_name(11), "harlo599KZ")
        self.assertEqual(prelix10.emulation_name(5), "escPos")
        for name in (prelix10.error_kind_name(99), prelix10.error_detail_name(1), prelix10.model_name(-1)):
            self.assertIsNone(name)

    def test_log_lines_reach_the_chosen_directory(self):
        import tempfile
        level, directory = prelix10.get_log_level(), prelix10.get_log_directory()
        with tempfile.TemporaryDirectory() as scratch:
            logs = os.path.join(scratch, "logs")
            try:
                prelix10.set_log_directory(logs)
                self.assertEqual(prelix10.get_log_directory(), logs)
                prelix10.set_log_level(prelix10.LOG_LEVEL_ALL)
                with prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1") as printer:
                    with self.assertRaises(prelix10.Prelix10Error):
                        printer.read(8)  # never opened: logs the call, then fails
                prelix10.set_log_level(prelix10.LOG_LEVEL_OFF)
                deadline = time.monotonic() + 10
                text = ""
                while "readImpl(size:completion:)" not in text and time.monotonic() < deadline:
                    time.sleep(0.05)
                    text = "".join(open(os.path.join(logs, name), errors="replace").read()
                                   for name in os.listdir(logs))
                self.assertIn("readImpl(size:completion:)", text)
                for bad in (None, "", os.path.join(logs, os.listdir(logs)[0], "under-a-file")):
                    with self.assertRaises(prelix10.Prelix10Error) as caught:
                        prelix10.set_log_directory(bad)
                    self.assertEqual(caught.exception.kind, "argument")
            finally:
                prelix10.set_log_level(level)
                if directory:
                    prelix10.set_log_directory(directory)

    def test_system_networks_then_loopback_again(self):
        try:
            prelix10.lan_use_system_networks()
        finally:
            prelix10.lan_use_loopback(ARGS.data_port, ARGS.status_port, ARGS.discovery_port)
        with prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1") as printer:
            printer.open()
            self.assertFalse(printer.get_status().has_error)


def interrupt_delay(blocking_call):
    """Sends SIGINT to this process while blocking_call waits, and gives the seconds from the signal to the
    KeyboardInterrupt."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.3, interrupt)
    timer.start()
    try:
        blocking_call()
    except KeyboardInterrupt:
        return time.monotonic() - sent[0]
    finally:
        timer.join()
    raise AssertionError("the call returned without the interrupt")


class InterruptTest(unittest.TestCase):
    def test_ctrl_c_ends_a_blocking_printer_call_within_a_fifth_of_a_second(self):
        # An open of a printer that no one answers for waits out its open timeout; Ctrl-C ends the wait.
        # Three tries, each bounded: the middle one must keep the bound, so one slow wake-up on a loaded
        # machine does not fail the test, while a wait that polls too seldom always does.
        delays = []
        with prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.77") as absent:
            absent.set_timeout(prelix10.TIMEOUT_OPEN, 1500)
            started = time.monotonic()
            for _ in range(3):
                delays.append(interrupt_delay(absent.open))
                self.assertLess(delays[-1], 1.0)
            # The interrupted opens went on in the library, one after another to their timeouts: a call
            # queued behind them reports only once they have ended.
            with self.assertRaises(prelix10.Prelix10Error) as raised:
                absent.get_status()
            self.assertEqual(raised.exception.kind, "invalidOperation")
            self.assertGreater(time.monotonic() - started, 3 * 1.4)
        self.assertLess(sorted(delays)[1], 0.2, delays)
        with prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1") as printer:
            printer.open()
            self.assertFalse(printer.get_status().has_error)


@unittest.skipUnless("--cloud" in sys.argv, "needs the firmware cloud host (CTest Python.FirmwareCloud)")
class FirmwareCloudTest(unittest.TestCase):
    def test_version_check_against_the_local_cloud_server(self):
        prelix10.firmware_cloud_set_service_url(ARGS.cloud[0])
        prelix10.firmware_cloud_set_ca_file(ARGS.cloud[1])
        self.assertEqual(prelix10.firmware_cloud_get_service_url(), ARGS.cloud[0])
        with prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1") as printer:
            printer.open()
            with printer.setting() as setting, setting.firmware() as firmware:
                self.assertIsNone(firmware.latest_version)
                firmware.check_versions()
                self.assertEqual(firmware.latest_version, "1.1")
                self.assertEqual(firmware.current_version, "1.0")
                self.assertTrue(firmware.is_updatable)

    def test_a_service_without_trust_in_its_certificate_is_refused(self):
        prelix10.firmware_cloud_set_service_url(ARGS.cloud[0])
        prelix10.firmware_cloud_set_ca_file(os.devnull)
        try:
            with prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1") as printer:
                printer.open()
                with printer.setting() as setting, setting.firmware() as firmware:
                    with self.assertRaises(prelix10.Prelix10Error) as raised:
                        firmware.check_versions()
                    self.assertEqual(raised.exception.kind, "serverCommunication")
        finally:
            prelix10.firmware_cloud_set_ca_file(ARGS.cloud[1])



WLAN_ADDRESS = "00:11:62:5E:77:01"
PASS_PHRASE = "Zq7-pass-Phrase-41"


def simulated_wlan_library():
    """The test-only build of the library, with its hook that installs the simulated module."""
    library = ctypes.CDLL(ARGS.library)
    hook = getattr(library, "prelix10_test_simulate_wlan_module", None)
    return library if hook is not None else None


class _SettingDevice:
    """Opens and closes a wireless LAN setting's device through its setting-device handle, which the package
    does not wrap."""
    Done = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p)
    Void = ctypes.CFUNCTYPE(None, ctypes.c_void_p)

    def __init__(self, library, setting):
        self.library = library
        library.prelix10_wlan_setting_get_setting_device.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p),
                                                                 ctypes.c_void_p]
        library.prelix10_setting_device_open.argtypes = [ctypes.c_void_p, self.Done, ctypes.c_void_p, ctypes.c_void_p]
        library.prelix10_setting_device_close.argtypes = [ctypes.c_void_p, self.Void, ctypes.c_void_p,
                                                          ctypes.c_void_p]
        library.prelix10_setting_device_release.argtypes = [ctypes.c_void_p]
        library.prelix10_setting_device_release.restype = None
        out = ctypes.c_void_p()
        assert library.prelix10_wlan_setting_get_setting_device(setting.handle, ctypes.byref(out), None) == 0
        self.device = out.value

    def open(self):
        done, failed = threading.Event(), []
        thunk = self.Done(lambda _c, error: (failed.append(bool(error)), done.set()))
        assert self.library.prelix10_setting_device_open(self.device, thunk, None, None) == 0
        assert done.wait(30), "no open report"
        return not failed[0]

    def close(self):
        done = threading.Event()
        thunk = self.Void(lambda _c: done.set())
        assert self.library.prelix10_setting_device_close(self.device, thunk, None, None) == 0
        assert done.wait(30), "no close report"
        self.library.prelix10_setting_device_release(self.device)


@unittest.skipUnless("--simulated-wlan" in sys.argv, "needs the test build with the simulated module "
                                                      "(CTest Python.WLanSetting)")
class WLanSettingTest(unittest.TestCase):
    def setUp(self):
        self.library = simulated_wlan_library()
        self.assertIsNotNone(self.library, "the library has no simulation hook")
        self.library.prelix10_test_simulate_wlan_module.argtypes = [ctypes.c_char_p] * 3
        self.assertEqual(self.library.prelix10_test_simulate_wlan_module(
            WLAN_ADDRESS.encode(), b"Ginor-7 BLE", PASS_PHRASE.encode()), 0)

    def requests(self):
        text = ctypes.create_string_buffer(4096)
        self.library.prelix10_test_wlan_module_requests.restype = ctypes.c_long
        self.library.prelix10_test_wlan_module_requests(text, len(text))
        return text.value.decode().splitlines()

    def test_setup_then_read_back_and_scan_through_the_package(self):
        with prelix10.WLanSetting(prelix10.INTERFACE_BLUETOOTH_LE, WLAN_ADDRESS) as setting:
            # Not opened: the package reports the library's error.
            with self.assertRaises(prelix10.Prelix10Error) as raised:
                setting.init_setting()
            self.assertEqual(raised.exception.kind, "invalidOperation")
            device = _SettingDevice(self.library, setting)
            self.assertTrue(device.open())
            try:
                setting.setup_connection("shop", PASS_PHRASE, prelix10.WLAN_SECURITY_WPA2_PERSONAL)
                self.assertEqual(self.requests()[-5:], ["ATWPROF=1", "ATWSSID=shop", "ATWSEC=2",
                                                        "ATWPSK=" + PASS_PHRASE, "ATWSET=1"])
                info = setting.load_current_info()
                self.assertEqual(info["ssid"], "shop")
                self.assertEqual(info["bssid"], "10:20:30:40:50:60")
                self.assertEqual(info["mode"], prelix10.WLAN_MODE_INFRASTRUCTURE)
                self.assertEqual(info["security_type"], prelix10.WLAN_SECURITY_WPA2_PERSONAL)
                found = setting.fetch_nearby_access_points()
                self.assertEqual([ap["ssid"] for ap in found], ["shop"])
                self.assertEqual(found[0]["channel"], 11)
            finally:
                device.close()

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--library")
    parser.add_argument("--data-port", type=int)
    parser.add_argument("--status-port", type=int)
    parser.add_argument("--discovery-port", type=int)
    parser.add_argument("--cloud", nargs=5, metavar=("URL", "CA_FILE", "DATA", "STATUS", "DISCOVERY"))
    parser.add_argument("--simulated-wlan", action="store_true")
    ARGS, rest = parser.parse_known_args()
    if ARGS.cloud:
        ARGS.data_port, ARGS.status_port, ARGS.discovery_port = (int(port) for port in ARGS.cloud[2:])
    if None in (ARGS.data_port, ARGS.status_port, ARGS.discovery_port) and not ARGS.simulated_wlan:
        parser.error("the printer's ports are needed (--data-port, --status-port, --discovery-port or --cloud)")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
