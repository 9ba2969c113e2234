#!/usr/bin/env python3
"""The Python package against the virtual printer on 127.0.0.1: run through run_with_virtual_printer.sh,
which appends the printer's ports. Run by the firmware cloud host with --cloud (which takes the service's
address, its authority's file and the printer's three ports that the host appends), FirmwareCloudTest
checks the versions against the local cloud server; it is skipped otherwise."""
import argparse
import ast
import ctypes
import gc
import inspect
import os
import pickle
import signal
import struct
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import traceback
import typing
import unittest
import weakref
import zlib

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


def open_once_free(printer, seconds=20, **open_arguments):
    """Opens printer, waiting (bounded) while another object of this process still holds the printer: an
    object released inside one of its own events or completions closes once that has returned."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            printer.open(**open_arguments)
            return
        except prelix10.InUseError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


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

    def test_is_opened_answers_false_once_released(self):
        # (After a with block it raised ArgumentError: The object was released.)
        with self.printer as printer:
            self.assertTrue(printer.is_opened)
        self.assertFalse(printer.is_opened)
        with prelix10.SettingDevice(prelix10.Interface.BLUETOOTH_LE, "00:11:22:33:44:55") as device:
            self.assertFalse(device.is_opened)
        self.assertFalse(device.is_opened)
        setting = prelix10.WLanSetting(prelix10.Interface.BLUETOOTH_LE, "00:11:22:33:44:55")
        self.assertFalse(setting.is_opened)
        setting.release()
        self.assertFalse(setting.is_opened)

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
        # The release asked for inside the event closes the second object once the event has returned; the
        # printer is then free for this object (and for the next test's).
        open_once_free(self.printer)
        self.assertFalse(self.printer.get_status().has_error)

    def test_release_inside_a_completion(self):
        self.printer.close()
        done = threading.Event()
        other = prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1")
        other.open(callback=lambda _v, _e: (other.release(), done.set()))
        self.assertTrue(done.wait(20))
        # The release asked for inside the completion closes the other object once the completion has
        # returned: until then the printer is still that object's.
        open_once_free(self.printer)
        self.assertEqual(self.printer.get_status().has_error, False)

    def test_print_takes_a_builder_a_document_or_commands(self):
        builder = prelix10.PrinterBuilder().action_print_text("one call\n").action_cut(prelix10.CutType.PARTIAL)
        self.printer.print(builder, timeout=60)
        self.printer.print(prelix10.DocumentBuilder().add_printer(builder), timeout=60)
        self.printer.print(receipt("as text\n"), timeout=60)
        with self.assertRaises(prelix10.ArgumentError):
            self.printer.print("not a command document", timeout=60)

    def test_a_blocking_call_inside_its_own_callback_is_refused_at_once(self):
        outcomes = []
        done = threading.Event()

        def inside(_value, _error):
            started = time.monotonic()
            for call in (self.printer.get_status, self.printer.close):
                try:
                    call(timeout=10)
                    outcomes.append("returned")
                except prelix10.InvalidOperationError as error:
                    outcomes.append(error.kind)
            outcomes.append(time.monotonic() - started)
            done.set()
        self.printer.get_status(callback=inside)
        self.assertTrue(done.wait(30))
        self.assertEqual(outcomes[:2], ["invalidOperation", "invalidOperation"])
        self.assertLess(outcomes[2], 1.0)
        # The printer goes on: the refused calls changed nothing.
        self.assertTrue(self.printer.is_opened)
        self.assertFalse(self.printer.get_status(timeout=30).has_error)

    def test_timeout_bounds_a_blocking_call(self):
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.77") as absent:
            absent.set_timeout(prelix10.Timeout.OPEN, 1500)
            started = time.monotonic()
            with self.assertRaises(TimeoutError) as raised:
                absent.open(timeout=0.2)
            self.assertLess(time.monotonic() - started, 1.0)
            self.assertIsInstance(raised.exception, prelix10.WaitTimeoutError)
            with self.assertRaises(prelix10.ArgumentError):
                absent.get_status(timeout=-1)

    def test_a_second_object_finds_the_printer_in_use(self):
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as second:
            with self.assertRaises(ConnectionError) as raised:
                second.open(timeout=30)
            self.assertIsInstance(raised.exception, prelix10.InUseError)

    def test_a_dropped_printer_with_a_delegate_is_freed_and_its_printer_opens_again(self):
        self.printer.close()
        gc.disable()  # freed by its reference count, not by a later collection
        try:
            printer = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1")
            printer.set_delegate("printer", printer_is_ready=lambda p: None, printer_is_cover_open=lambda p: None)
            printer.open(timeout=30)
            gone = weakref.ref(printer)
            del printer
            self.assertIsNone(gone())
            found = []
            discovery = prelix10.Discovery(on_found=lambda _d, p: found.append(p))
            dropped = weakref.ref(discovery)
            del discovery
            self.assertIsNone(dropped())
        finally:
            gc.enable()
        # The release closes the connection after the printer's queue empties: a short bounded retry.
        open_once_free(self.printer, seconds=10, timeout=30)
        self.assertFalse(self.printer.get_status(timeout=30).has_error)

    def test_ctrl_c_interrupts_a_blocking_call_quickly(self):
        # A discovery without a time limit runs until stopped: the wait is ended only by the interrupt.
        discovery = prelix10.Discovery(on_found=lambda _d, p: p.release())
        discovery.start(-1)
        try:
            self.assertLess(interrupt_delay(lambda: discovery.wait(30)), 1.0)
        finally:
            discovery.release()


def grey_png(width, height, grey):
    """An 8-bit greyscale PNG of the pixels."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(grey[y * width:(y + 1) * width]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class FakeImage:
    """What the package reads of a Pillow image: mode, size and tobytes()."""

    def __init__(self, mode, size, data):
        self.mode, self.size, self.data = mode, size, data

    def tobytes(self):
        return self.data


def document_of(steps):
    with prelix10.PrinterBuilder() as builder, prelix10.DocumentBuilder() as document:
        steps(builder)
        return document.add_printer(builder).get_commands()


class PackageTest(unittest.TestCase):
    """The package as Python users expect it, without a printer."""

    def test_public_names_are_exported_typed_and_documented(self):
        self.assertEqual(prelix10.__version__, prelix10.version())
        exported = set(prelix10.__all__)
        for name in ("Printer", "PrinterBuilder", "DocumentBuilder", "Discovery", "SettingDevice",
                     "SettingDeviceDiscovery", "WLanSetting", "Firmware", "Interface", "CutType", "Alignment",
                     "BarcodeSymbology", "QRCodeLevel", "Timeout", "Prelix10Error", "ArgumentError",
                     "InvalidOperationError", "load", "discover", "discover_setting_devices", "INTERFACE_LAN"):
            self.assertIn(name, exported)
        for name in exported:
            value = getattr(prelix10, name)  # every exported name exists
            self.assertNotIn(getattr(value, "__module__", "prelix10"), ("ctypes", "_ctypes"), name)
        public = {name for name, value in vars(prelix10).items() if not name.startswith("_")
                  and not inspect.ismodule(value) and name != "annotations"
                  and not (getattr(value, "__module__", None) == "typing" and name not in ("Callback", "ImageSource"))}
        self.assertEqual(public - exported, set())
        for name in ("Interface", "CutType", "Alignment", "BarcodeSymbology", "QRCodeLevel", "Timeout"):
            self.assertTrue(issubclass(getattr(prelix10, name), int), name)
        self.assertIs(prelix10.INTERFACE_LAN, prelix10.Interface.LAN)
        for name in sorted(exported):
            value = getattr(prelix10, name)
            if not (inspect.isclass(value) or inspect.isfunction(value)):
                continue
            self.assertTrue(inspect.getdoc(value), name)
            members = [(name, value)] if inspect.isfunction(value) else [
                ("%s.%s" % (name, member), function) for member, function in vars(value).items()
                if not member.startswith("_") and inspect.isfunction(function)]
            for qualified, function in members:
                self.assertTrue(function.__doc__, qualified)
                hints = function.__annotations__
                self.assertIn("return", hints, qualified)
                for parameter in list(inspect.signature(function).parameters)[1 if "." in qualified else 0:]:
                    if parameter not in ("self", "cls", "events"):
                        self.assertIn(parameter, hints, "%s(%s)" % (qualified, parameter))
        self.assertTrue(os.path.exists(os.path.join(os.path.dirname(prelix10.__file__), "py.typed")))

    def test_every_name_the_package_ever_exported_is_still_there(self):
        # The package's interface when it was one module: none of it may go when its modules move.
        names = """ALIGNMENT_CENTER ALIGNMENT_LEFT ALIGNMENT_RIGHT Alignment ArgumentError AuthenticationError
            BARCODE_CODE128 BARCODE_CODE39 BARCODE_CODE93 BARCODE_EAN13 BARCODE_EAN8 BARCODE_ITF BARCODE_JAN13
            BARCODE_JAN8 BARCODE_NW7 BARCODE_UPC_A BARCODE_UPC_E BadResponseError BarcodeSymbology CUT_FULL
            CUT_FULL_DIRECT CUT_PARTIAL CUT_PARTIAL_DIRECT CUT_TEAR_OFF Callback CommunicationError
            CommunicationTimeoutError CutType DRAWER_1 DRAWER_2 DRAWER_3 DRAWER_4 Discovery DocumentBuilder Drawer
            ERROR_KINDS ErrorKind FIRMWARE_UPDATE_STEP_DOWNLOAD FIRMWARE_UPDATE_STEP_TRANSMIT FONT_A FONT_B Firmware
            FirmwareUpdateStep Font INTERFACE_BLUETOOTH INTERFACE_BLUETOOTH_LE INTERFACE_LAN INTERFACE_UNKNOWN
            INTERFACE_USB IllegalDeviceStateError ImageSource InUseError Interface InvalidOperationError JobFate
            LOG_LEVEL_ALL LOG_LEVEL_OFF LibraryNotFoundError LogLevel NotFoundError Prelix10Error PrintTimeoutError
            Printer PrinterBuilder PrinterParameter PrinterSetting QRCodeLevel QR_LEVEL_H QR_LEVEL_L QR_LEVEL_M
            QR_LEVEL_Q ServerCommunicationError SettingDevice SettingDeviceDiscovery SpoolJob SpoolJobState
            StatusFlags TIMEOUT_CONFIGURATION TIMEOUT_GET_STATUS TIMEOUT_OPEN TIMEOUT_PRINT
            TemplateExtensionParameter Timeout UnprintableError UnsupportedModelError UnsupportedOSVersionError
            WLAN_MODE_ACCESS_POINT WLAN_MODE_INFRASTRUCTURE WLAN_MODE_UNKNOWN WLAN_SECURITY_AUTO WLAN_SECURITY_OPEN
            WLAN_SECURITY_UNKNOWN WLAN_SECURITY_WPA2_PERSONAL WLAN_SECURITY_WPA3_SAE WLAN_SECURITY_WPA_PERSONAL
            WLanMode WLanSecurityType WLanSetting WaitTimeoutError discover discover_setting_devices emulation_name
            error_detail_name error_kind_name firmware_cloud_get_service_url firmware_cloud_set_ca_file
            firmware_cloud_set_service_url get_log_directory get_log_level lan_use_loopback
            lan_use_system_networks load model_name report_callback_error set_exit_wait set_log_directory
            set_log_level version version_number""".split()
        self.assertEqual(sorted(set(names) - set(prelix10.__all__)), [])
        namespace = {}
        exec("from prelix10 import " + ", ".join(names), namespace)
        for name in names:
            self.assertIs(namespace[name], getattr(prelix10, name), name)

    def test_every_public_class_and_function_has_hints_that_resolve(self):
        # What tools that read hints (pydantic, typeguard, IDEs) do: typing.get_type_hints over each public
        # class, function, method and property. (Every error class raised NameError: name 'Optional' is not
        # defined, its hints read in the package's namespace once it was named as the package's.)
        failures = []
        for name in sorted(prelix10.__all__):
            value = getattr(prelix10, name)
            if not (inspect.isclass(value) or inspect.isfunction(value)):
                continue
            targets = [(name, value)]
            if inspect.isclass(value):
                for member, attribute in vars(value).items():
                    attribute = getattr(attribute, "__func__", attribute)  # a static or class method
                    if isinstance(attribute, property):
                        targets += [("%s.%s" % (name, member), f) for f in (attribute.fget, attribute.fset) if f]
                    elif inspect.isfunction(attribute):
                        targets.append(("%s.%s" % (name, member), attribute))
            for label, target in targets:
                try:
                    typing.get_type_hints(target)
                except Exception as error:  # noqa: BLE001 - each failure is listed
                    failures.append("%s: %r" % (label, error))
        self.assertEqual(failures, [])
        self.assertEqual(typing.get_type_hints(prelix10.UnprintableError)["status"],
                         typing.Optional[prelix10.StatusFlags])

    def test_an_errors_text_tells_the_printers_cause_and_the_jobs_fate(self):
        # (A traceback's last line was "prelix10.UnprintableError: Device has error. (unprintable, code 8,
        # detail 1000)", paper empty and not sent told only by attributes.)
        def flags(**set_):
            values = dict(has_error=False, cover_open=False, drawer_open_close_signal=False, paper_empty=False,
                          paper_near_empty=False)
            values.update(set_)
            return prelix10.StatusFlags(**values)
        kind = prelix10.ErrorKind.UNPRINTABLE
        cases = [
            (prelix10.UnprintableError(kind, "Device has error.", 1000, status=flags(has_error=True, paper_empty=True),
                                       job_fate=prelix10.JobFate.NOT_SENT),
             "Device has error. (unprintable, code 8, detail 1000) The printer reports paper empty. The job was "
             "not sent: safe to print it again."),
            (prelix10.UnprintableError(kind, "Device has error.", 1000,
                                       status=flags(has_error=True, cover_open=True, paper_empty=True),
                                       job_fate=prelix10.JobFate.MAY_BE_ON_PAPER),
             "Device has error. (unprintable, code 8, detail 1000) The printer reports cover open and paper empty. "
             "The job may be on paper: ask before printing it again."),
            (prelix10.UnprintableError(kind, "Device has error.", 1000, status=flags(has_error=True)),
             "Device has error. (unprintable, code 8, detail 1000) The printer reports an error."),
            (prelix10.PrintTimeoutError(kind, "Print timed out.", 1002, status=flags(),
                                        job_fate=prelix10.JobFate.MAY_BE_ON_PAPER),
             "Print timed out. (unprintable, code 8, detail 1002) The job may be on paper: ask before printing it "
             "again."),
            (prelix10.NotFoundError(prelix10.ErrorKind.NOT_FOUND, "Device not found."),
             "Device not found. (notFound, code 7, detail 0)"),
        ]
        for error, text in cases:
            self.assertEqual(str(error), text)
            # The attributes stay as they were.
            self.assertEqual(error.args, (text.split(")")[0] + ")",))
        # A fate the call learns later is told too (a blocking print whose wait was given up).
        later = prelix10.WaitTimeoutError(prelix10.ErrorKind.UNKNOWN, "Wait timed out.")
        later.job_fate = prelix10.JobFate.MAY_BE_ON_PAPER
        self.assertTrue(str(later).endswith("The job may be on paper: ask before printing it again."), str(later))

    def test_public_classes_are_the_packages_by_name(self):
        # (45 showed as their private module's, prelix10._errors.NotFoundError in tracebacks and reprs.)
        classes = [name for name in prelix10.__all__ if inspect.isclass(getattr(prelix10, name))]
        self.assertIn("NotFoundError", classes)
        self.assertEqual([name for name in classes if getattr(prelix10, name).__module__ != "prelix10"], [])
        not_found = prelix10.NotFoundError(prelix10.ErrorKind.NOT_FOUND, "Device not found.")
        try:
            raise not_found
        except prelix10.Prelix10Error:
            self.assertTrue(traceback.format_exc().rstrip().endswith(
                "prelix10.NotFoundError: Device not found. (notFound, code 7, detail 0)"), traceback.format_exc())
        self.assertEqual(repr(prelix10.Printer), "<class 'prelix10.Printer'>")
        # What callers may rely on holds under that name: pickles, and the classes the private modules raise.
        self.assertIs(sys.modules["prelix10._errors"].NotFoundError, prelix10.NotFoundError)
        self.assertIs(pickle.loads(pickle.dumps(prelix10.Interface.LAN)), prelix10.Interface.LAN)
        fated = prelix10.PrintTimeoutError(prelix10.ErrorKind.UNPRINTABLE, "Print timed out.", 1002,
                                           job_fate=prelix10.JobFate.MAY_BE_ON_PAPER)
        for error in (fated, not_found, prelix10.LibraryNotFoundError("no library")):
            again = pickle.loads(pickle.dumps(error))
            self.assertIs(type(again), type(error))
            self.assertEqual((str(again), again.args, vars(again)), (str(error), error.args, vars(error)))
        again = pickle.loads(pickle.dumps(fated))
        self.assertTrue(again.may_be_on_paper)
        self.assertIsInstance(again, TimeoutError)

    def test_the_package_modules_import_one_way(self):
        # Every import among the package's modules, at the top or inside a function, read from their source
        # (a name imported from the package that is none of its modules nor of its names, as the _paths an
        # install writes, is left out): no module reaches itself again. (_arguments -> _errors -> _library ->
        # _arguments was a circle.)
        folder = os.path.dirname(os.path.abspath(prelix10.__file__))
        modules = {name[:-3] for name in os.listdir(folder) if name.endswith(".py")}
        imports = {}
        for module in modules:
            with open(os.path.join(folder, module + ".py"), encoding="utf-8") as source:
                tree = ast.parse(source.read())
            imported = set()
            for node in ast.walk(tree):
                if isinstance(node, ast.ImportFrom) and node.level == 1:
                    named = [node.module] if node.module else [alias.name for alias in node.names]
                    imported |= {name if name in modules else "__init__" for name in named
                                 if name in modules or hasattr(prelix10, name)}
                elif isinstance(node, ast.ImportFrom) and node.module and node.module.split(".")[0] == "prelix10":
                    imported.add(node.module.split(".")[1] if "." in node.module else "__init__")
                elif isinstance(node, ast.Import):
                    imported |= {alias.name.split(".")[1] if "." in alias.name else "__init__"
                                 for alias in node.names if alias.name.split(".")[0] == "prelix10"}
            imports[module] = imported & modules
        self.assertIn("_errors", imports["_arguments"])

        def circle_from(module, path):
            for imported in sorted(imports[module]):
                if imported in path:
                    return path[path.index(imported):] + [imported]
                found = circle_from(imported, path + [imported])
                if found:
                    return found
            return None
        for module in sorted(modules):
            circle = circle_from(module, [module])
            self.assertIsNone(circle, " -> ".join(circle or []))

    def test_errors_derive_from_the_matching_builtin(self):
        with self.assertRaises(ValueError) as raised:
            prelix10.PrinterBuilder().style_magnification(0, 9)
        self.assertIsInstance(raised.exception, prelix10.ArgumentError)
        self.assertEqual((raised.exception.kind, raised.exception.code), ("argument", 1))
        self.assertIn("argument", str(raised.exception))
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as closed:
            with self.assertRaises(prelix10.InvalidOperationError) as raised:
                closed.get_status()
            self.assertIsInstance(raised.exception, RuntimeError)

    def test_wrong_argument_types_raise_type_error_naming_the_parameter(self):
        builder = prelix10.PrinterBuilder()
        printer = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1")
        cases = [
            ("millimetres", lambda: builder.action_feed("3")),
            ("width", lambda: builder.style_magnification("2", 1)),
            ("text", lambda: builder.action_print_text(5)),
            ("cell_size", lambda: builder.action_print_qr_code("x", prelix10.QRCodeLevel.M, 2.5)),
            ("symbology", lambda: builder.action_print_barcode("1", None)),
            ("image", lambda: builder.action_print_image(12345)),
            ("identifier", lambda: prelix10.Printer(prelix10.Interface.LAN, 127)),
            ("which", lambda: printer.set_timeout("open", 5)),
            ("data", lambda: printer.print_raw("text, not bytes")),
            ("callback", lambda: printer.get_status(callback=5)),
            ("builder", lambda: prelix10.DocumentBuilder().add_printer("receipt")),
            ("document", lambda: printer.print(42)),
        ]
        for parameter, call in cases:
            with self.subTest(parameter=parameter):
                with self.assertRaises(TypeError) as raised:
                    call()
                self.assertNotIsInstance(raised.exception, ctypes.ArgumentError)
                self.assertIn(parameter, str(raised.exception))
        with self.assertRaises(prelix10.ArgumentError):
            builder.action_feed_line(2 ** 40)  # does not fit the C int: refused, not cut down
        printer.release()

    def test_pictures_from_a_path_bytes_or_an_image_object_print_as_their_grey_pixels(self):
        grey = [0, 255, 128, 255, 0, 64]
        expected = document_of(lambda b: b.action_print_image(bytes(grey), 3, 2, 3))
        self.assertIn("Action.Print.Image", expected)
        png = grey_png(3, 2, grey)
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "logo.png")
            with open(path, "wb") as out:
                out.write(png)
            self.assertEqual(document_of(lambda b: b.action_print_image(path)), expected)
            from pathlib import Path
            self.assertEqual(document_of(lambda b: b.action_print_image(Path(path))), expected)
            with self.assertRaises(prelix10.ArgumentError):
                prelix10.PrinterBuilder().action_print_image(os.path.join(scratch, "missing.png"))
        self.assertEqual(document_of(lambda b: b.action_print_image(png)), expected)
        self.assertEqual(document_of(lambda b: b.action_print_image(bytearray(png), print_width=3)), expected)
        # Image objects: grey as it is; colour by luminance; transparency on white; 1-bit rows padded to bytes.
        rgb = bytes(v for g in grey for v in (g, g, g))
        rgba = bytes(v for g in grey for v in (g, g, g, 255))
        self.assertEqual(document_of(lambda b: b.action_print_image(FakeImage("L", (3, 2), bytes(grey)))), expected)
        self.assertEqual(document_of(lambda b: b.action_print_image(FakeImage("RGB", (3, 2), rgb))), expected)
        self.assertEqual(document_of(lambda b: b.action_print_image(FakeImage("RGBA", (3, 2), rgba))), expected)
        see_through = FakeImage("RGBA", (3, 2), bytes([0, 0, 0, 0] * 6))
        white = document_of(lambda b: b.action_print_image(bytes([255] * 6), 3, 2, 3))
        self.assertEqual(document_of(lambda b: b.action_print_image(see_through)), white)
        bits = FakeImage("1", (3, 2), bytes([0b01000000, 0b10100000]))  # white where the bit is set
        self.assertEqual(document_of(lambda b: b.action_print_image(bits)),
                         document_of(lambda b: b.action_print_image(bytes([0, 255, 0, 255, 0, 255]), 3, 2, 3)))
        for bad in (b"GIF89a not a picture", png[:30], b""):
            with self.assertRaises(prelix10.ArgumentError):
                prelix10.PrinterBuilder().action_print_image(bad)
        with self.assertRaises(prelix10.ArgumentError):
            prelix10.PrinterBuilder().action_print_image(FakeImage("RGB", (3, 2), rgb[:-1]))

    def test_a_print_width_that_scales_the_picture_to_nothing_or_past_the_surface_is_refused(self):
        grey = bytes(4000)  # 4000 x 1
        png = grey_png(4000, 1, list(grey))
        empty = document_of(lambda b: None)
        images = (("grey pixels", grey, 4000, 1), ("PNG bytes", png, None, None),
                  ("image object", FakeImage("L", (4000, 1), grey), None, None))
        for name, image, width, height in images:
            # 3999 dots scale the one row to less than one; 65529 is 65536 once widened to a multiple of 8.
            for print_width, prints in ((1, False), (3999, False), (4000, True), (65528, True), (65529, False),
                                        (65535, False), (2 ** 20, False)):
                with self.subTest(image=name, print_width=print_width):
                    def add(b):
                        return b.action_print_image(image, width, height, print_width)
                    if prints:
                        self.assertIn("Action.Print.Image", document_of(add))
                        continue
                    def refused(b):
                        with self.assertRaises(prelix10.ArgumentError) as raised:
                            add(b)
                        self.assertIn("print_width", str(raised.exception))
                    self.assertEqual(document_of(refused), empty)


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
            for _ in range(3):
                called = time.monotonic()
                delays.append(interrupt_delay(absent.open))
                self.assertLess(delays[-1], 1.0)
            # The interrupted opens went on in the library, each to its timeout counted from its own call: a
            # call queued behind them reports only once the last has ended.
            with self.assertRaises(prelix10.Prelix10Error) as raised:
                absent.get_status()
            self.assertEqual(raised.exception.kind, "invalidOperation")
            self.assertGreater(time.monotonic() - called, 1.4)
        self.assertLess(sorted(delays)[1], 0.2, delays)
        with prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1") as printer:
            printer.open()
            self.assertFalse(printer.get_status().has_error)


def skip_forks_under_address_sanitizer(test):
    """Skips a test whose forked children run Python: this toolchain's AddressSanitizer runtime (loaded into
    the interpreter for the sanitizer build) keeps no fork handler of its own, so a child forked while
    another thread allocates can stop for ever inside the sanitizer's allocator. The shared-library run,
    with the system's allocator, runs these tests."""
    if "libasan" in os.environ.get("LD_PRELOAD", ""):
        test.skipTest("a forked child of an interpreter with the sanitizer's allocator may hang in it")


def run_script(body, env=None, seconds=60):
    """Runs a script of the package in a fresh interpreter (bounded); its (exit status, output)."""
    script = textwrap.dedent("""
        import sys, threading, time
        import prelix10
        prelix10.load(%r)
        prelix10.lan_use_loopback(%d, %d, %d)
        """ % (ARGS.library, ARGS.data_port, ARGS.status_port, ARGS.discovery_port)) + textwrap.dedent(body)
    done = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=seconds, env=env)
    return done.returncode, done.stdout.decode(errors="replace")


class ExitTest(unittest.TestCase):
    """Scripts that end with work under way exit 0: the exit waits, bounded, then callbacks return at once."""

    def test_a_script_that_ends_with_a_print_pending_exits_0_after_the_callback(self):
        code, output = run_script("""
            printer = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1")
            printer.open()
            builder = prelix10.PrinterBuilder().action_print_text("at exit\\n").action_cut()
            printer.print(builder, callback=lambda value, error: print("printed", error))
            """)
        self.assertEqual(code, 0, output)
        self.assertIn("printed None", output)

    def test_a_script_that_ends_while_a_callback_runs_exits_0(self):
        code, output = run_script("""
            printer = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1")
            printer.open()
            started = threading.Event()
            def slow(value, error):
                print("callback started", flush=True)
                started.set()
                time.sleep(0.5)
            printer.get_status(callback=slow)
            printer.set_delegate("printer", printer_is_ready=lambda p: None)
            started.wait(30)
            """)
        self.assertEqual(code, 0, output)
        self.assertIn("callback started", output)

    def test_a_script_that_ends_with_event_sources_running_exits_0_at_once(self):
        # A discovery without a time limit and a printer with delegates keep calling into Python: the exit
        # clears their tables, so no library thread enters the interpreter while it goes away.
        started = time.monotonic()
        code, output = run_script("""
            seen = threading.Event()
            def found(discovery, printer):
                print("found", flush=True)
                seen.set()
            discovery = prelix10.Discovery(on_found=found)
            discovery.start(-1)
            printer = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1")
            printer.set_delegate("printer", printer_is_ready=lambda p: print("ready", flush=True))
            printer.open()
            seen.wait(30)
            """)
        self.assertEqual(code, 0, output)
        self.assertIn("found", output)
        self.assertLess(time.monotonic() - started, 30)

    def test_a_script_that_ends_with_an_open_pending_exits_0_whatever_its_exit_wait(self):
        # The exit wait ends before the open does: the library's own exit then ends the open, and its report
        # must not reach the interpreter that is gone. Six runs, since the report races the teardown.
        for wait in (0, 0.5) * 3:
            code, output = run_script("""
                prelix10.set_exit_wait(%r)
                absent = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.77")
                absent.set_timeout(prelix10.Timeout.OPEN, 10000)
                absent.open(callback=lambda value, error: print("opened", error, flush=True))
                """ % wait)
            self.assertEqual(code, 0, (wait, output))

    def test_a_forked_child_exits_without_waiting_for_its_parents_operations(self):
        skip_forks_under_address_sanitizer(self)
        # The child inherits the parent's record of a pending open, which no thread of the child ends: its
        # exit must not wait for it. The exit wait outlasts the open, so a child that waited ends only after
        # the parent's report.
        code, output = run_script("""
            import os, warnings
            warnings.simplefilter("ignore", DeprecationWarning)  # fork() with the library's threads running
            prelix10.set_exit_wait(20)
            reported = threading.Event()
            absent = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.77")
            absent.set_timeout(prelix10.Timeout.OPEN, 5000)
            absent.open(callback=lambda value, error: reported.set())
            pid = os.fork()
            if pid == 0:
                sys.exit(0)
            _, status = os.waitpid(pid, 0)
            print("child", os.waitstatus_to_exitcode(status), "parent's open pending", not reported.is_set())
            reported.wait(30)
            """)
        self.assertEqual(code, 0, output)
        self.assertIn("child 0 parent's open pending True", output)

    def test_without_the_library_the_import_error_says_how_to_point_at_it(self):
        import ctypes.util
        if ctypes.util.find_library("prelix10"):
            self.skipTest("a libprelix10 is installed on this system")
        env = {key: value for key, value in os.environ.items()
               if key not in ("PRELIX10_LIBRARY", "LD_LIBRARY_PATH")}
        env["PYTHONPATH"] = os.path.dirname(os.path.dirname(os.path.abspath(prelix10.__file__)))
        done = subprocess.run([sys.executable, "-c", "import prelix10\n"
                               "try:\n    prelix10.version()\n"
                               "except ImportError as error:\n    print(error)\n"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, timeout=60)
        text = done.stdout.decode()
        self.assertEqual(done.returncode, 0, text)
        self.assertIn("PRELIX10_LIBRARY=", text)
        self.assertIn("prelix10.load(", text)


@unittest.skipUnless("--update" in sys.argv, "needs the firmware cloud host (CTest Python.FirmwareUpdate)")
class FirmwareUpdateTest(unittest.TestCase):
    def test_update_reports_its_steps_and_installs_the_service_firmware(self):
        prelix10.firmware_cloud_set_service_url(ARGS.cloud[0])
        prelix10.firmware_cloud_set_ca_file(ARGS.cloud[1])
        events = []
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open(timeout=60)
            with printer.setting() as setting, setting.firmware() as firmware:
                firmware.set_update_delegate(
                    on_progress=lambda f, step: events.append(step),
                    on_transmit_complete=lambda f: events.append("transmitted"),
                    on_error=lambda f, error: events.append(error))
                refused = []

                def inside(_value, _error):
                    try:
                        firmware.read_current_version(timeout=5)
                    except prelix10.InvalidOperationError:
                        refused.append(True)
                firmware.check_versions(callback=inside, timeout=60)
                firmware.update(timeout=120)
                self.assertEqual(refused, [True])
                self.assertEqual(events, [prelix10.FirmwareUpdateStep.DOWNLOAD, prelix10.FirmwareUpdateStep.TRANSMIT,
                                          "transmitted"])
                self.assertEqual(firmware.read_current_version(timeout=60), "1.1")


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


class SimulatedModule:
    """The test build's hook (a fixture, not part of the package): installs the in-process Bluetooth LE
    simulator with one setting device, and lists the requests its wireless LAN module received."""

    def __init__(self, path):
        self.library = ctypes.CDLL(path)
        self.library.prelix10_test_simulate_wlan_module.argtypes = [ctypes.c_char_p] * 3
        self.library.prelix10_test_wlan_module_requests.restype = ctypes.c_long
        self.library.prelix10_test_wlan_module_requests.argtypes = [ctypes.c_char_p, ctypes.c_size_t]

    def install(self):
        return self.library.prelix10_test_simulate_wlan_module(WLAN_ADDRESS.encode(), b"Ginor-7 BLE",
                                                                PASS_PHRASE.encode()) == 0

    def requests(self):
        text = ctypes.create_string_buffer(4096)
        self.library.prelix10_test_wlan_module_requests(text, len(text))
        return text.value.decode().splitlines()


@unittest.skipUnless("--simulated-wlan" in sys.argv, "needs the test build with the simulated module "
                                                      "(CTest Python.WLanSetting)")
class WLanSettingTest(unittest.TestCase):
    def setUp(self):
        self.module = SimulatedModule(ARGS.library)
        self.assertTrue(self.module.install())

    def test_setup_then_read_back_and_scan_through_the_package(self):
        with prelix10.WLanSetting(prelix10.Interface.BLUETOOTH_LE, WLAN_ADDRESS) as setting:
            # Not opened: the package reports the library's error.
            with self.assertRaises(prelix10.InvalidOperationError):
                setting.init_setting()
            self.assertFalse(setting.is_opened)
            setting.open(timeout=30)
            self.assertTrue(setting.is_opened)
            setting.setup_connection("shop", PASS_PHRASE, prelix10.WLanSecurityType.WPA2_PERSONAL, timeout=30)
            self.assertEqual(self.module.requests()[-5:], ["ATWPROF=1", "ATWSSID=shop", "ATWSEC=2",
                                                           "ATWPSK=" + PASS_PHRASE, "ATWSET=1"])
            info = setting.load_current_info(timeout=30)
            self.assertEqual((info["ssid"], info["bssid"]), ("shop", "10:20:30:40:50:60"))
            self.assertEqual(info["mode"], prelix10.WLanMode.INFRASTRUCTURE)
            self.assertEqual(info["security_type"], prelix10.WLanSecurityType.WPA2_PERSONAL)
            found = setting.fetch_nearby_access_points(timeout=30)
            self.assertEqual([(ap["ssid"], ap["channel"]) for ap in found], [("shop", 11)])
            # The setting and its device share one queue: a blocking call from a completion is refused.
            refused = []
            done = threading.Event()

            def inside(_value, _error):
                try:
                    setting.load_current_info(timeout=5)
                except prelix10.InvalidOperationError as error:
                    refused.append(error)
                done.set()
            setting.setting_device.read(16, callback=inside)
            self.assertTrue(done.wait(30))
            self.assertEqual(len(refused), 1)
            setting.close(timeout=30)
            self.assertFalse(setting.is_opened)

    def test_a_discovered_setting_device_is_set_up_through_its_wlan_setting(self):
        found = prelix10.discover_setting_devices(1)
        # The address as the advertisement gives it: hex digits without separators.
        addresses = [((device.information or {}).get("ble_address") or "").replace(":", "").upper()
                     for device in found]
        wanted = WLAN_ADDRESS.replace(":", "")
        self.assertIn(wanted, addresses, [device.description for device in found])
        device = found[addresses.index(wanted)]
        with prelix10.WLanSetting.from_setting_device(device) as setting:
            setting.open(timeout=30)
            self.assertIsNotNone(setting.load_current_info(timeout=30)["ssid"])
            setting.close(timeout=30)
        for each in found:
            each.release()
        with self.assertRaises(prelix10.Prelix10Error) as raised:
            prelix10.SettingDeviceDiscovery([prelix10.Interface.LAN])
        self.assertIsInstance(raised.exception, ValueError)


def virtual_printer_tool():
    """The virtual printer tool: --virtual-printer, else the one built beside the library."""
    if ARGS.virtual_printer:
        return ARGS.virtual_printer
    here = os.path.dirname(os.path.abspath(ARGS.library or ""))
    for folder in (here, os.path.dirname(here)):
        candidate = os.path.join(folder, "tools", "prelix10-virtual-printer")
        if os.access(candidate, os.X_OK):
            return candidate
    return None


class OwnVirtualPrinter:
    """A virtual printer of the test's own, started with the given options on free ports of 127.0.0.1 and
    reached through lan_use_loopback while it lives; stop() ends it and returns every byte it received. The
    shared printer's ports are restored on stop."""

    def __init__(self, test, *options):
        tool = virtual_printer_tool()
        if tool is None:
            test.skipTest("no virtual printer tool (--virtual-printer)")
        self.scratch = tempfile.mkdtemp(prefix="prelix10-py-printer-")
        self.capture = os.path.join(self.scratch, "capture.bin")
        self.process = None
        # The discovery reply holds data ports below 32768 only; a port already taken ends the tool at once.
        for _ in range(20):
            data_port = 20000 + int.from_bytes(os.urandom(2), "big") % 12000
            process = subprocess.Popen([tool, "--data-port", str(data_port), "--discovery-port", "0", "--seconds",
                                        "100", "--capture", self.capture] + list(options),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            words = process.stdout.readline().split()  # the tool's first line, or nothing when it exits
            if len(words) >= 6 and words[0] == b"data":
                self.process = process
                self.ports = int(words[1]), int(words[3]), int(words[5])
                break
            process.wait(30)
        test.assertIsNotNone(self.process, "the virtual printer did not start")
        test.addCleanup(self.stop)
        prelix10.lan_use_loopback(*self.ports)

    def control(self, line):
        """Changes the running printer by one of the tool's control lines, such as "paper ok"."""
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()

    def restart(self, *options):
        """Ends the printer as a power cut would end it and starts it again on the same ports: its connections
        end, and only the new one's capture is kept."""
        self.process.send_signal(signal.SIGTERM)
        self.process.communicate(timeout=60)
        self.process = None
        self.start_again(*options)

    def kill(self):
        """Kills the printer: its connections end at once, its ports refuse until start_again."""
        self.process.kill()
        self.process.communicate(timeout=60)
        self.process = None

    def start_again(self, *options):
        """Starts the printer again on the ports it had."""
        data, status, discovery = self.ports
        for _ in range(100):
            process = subprocess.Popen([virtual_printer_tool(), "--data-port", str(data), "--status-port",
                                        str(status), "--discovery-port", str(discovery), "--seconds", "100",
                                        "--capture", self.capture] + list(options),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            words = process.stdout.readline().split()
            if len(words) >= 6 and words[0] == b"data":
                self.process = process
                return
            process.wait(30)
            time.sleep(0.05)  # a port of the old printer not yet free
        raise AssertionError("the virtual printer did not start again")

    def stop(self):
        """Ends the printer (its capture is written on exit) and returns the bytes it received."""
        if self.process is not None:
            if ARGS.data_port is not None:
                prelix10.lan_use_loopback(ARGS.data_port, ARGS.status_port, ARGS.discovery_port)
            self.process.send_signal(signal.SIGTERM)
            self.process.communicate(timeout=60)
            self.process = None
            with open(self.capture, "rb") as captured:
                self.received = captured.read()
            import shutil
            shutil.rmtree(self.scratch, ignore_errors=True)
        return self.received


def template_document():
    """A ticket template: a heading once, then one line for each element of "items", then a total."""
    with prelix10.DocumentBuilder() as document:
        heading = prelix10.PrinterBuilder().action_print_text("Shop ${shop}\n")
        array = prelix10.TemplateExtensionParameter(enable_array_field_data=True)
        items = prelix10.PrinterBuilder(prelix10.PrinterParameter(array))
        items.action_print_text("${items.name} x${items.count} ${items.price%.2f}\n")
        total = prelix10.PrinterBuilder().action_print_text("Total ${total%.2f}\n").action_cut()
        for builder in (heading, items, total):
            document.add_printer(builder)
            builder.release()
        return document.get_commands()


class TemplateAndStatusTest(unittest.TestCase):
    """Templates filled from Python, and the status an unprintable error carries, each against a virtual
    printer of the test's own."""

    def test_a_template_with_array_field_data_prints_each_element(self):
        own = OwnVirtualPrinter(self, "--spooler")
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            self.assertIsNone(printer.get_template())
            # A template that cannot expand fails the print before anything is sent.
            printer.set_template(template_document().replace("%.2f}", "%s}"))
            with self.assertRaises(prelix10.ArgumentError):
                printer.print({"shop": "Corner", "items": [], "total": 0})
            with prelix10.DocumentBuilder() as held:
                held.add_printer(prelix10.PrinterBuilder().action_print_text("${shop}"))
                printer.set_template(held)
                self.assertEqual(printer.get_template(), held.get_commands())
            printer.set_template(template_document())
            printer.print({"shop": "Corner", "total": 8.5, "items": [
                {"name": "Tea", "count": 2, "price": 2.5}, {"name": "Cake", "count": 1, "price": 3.5}]})
            printer.spool_print({"shop": "Spooled", "total": 0, "items": [{"name": "Jam", "count": 3, "price": 1}]})
            printer.set_template(None)
            self.assertIsNone(printer.get_template())
            printer.close()
        received = own.stop()
        lines = [b"Shop Corner", b"Tea x2 2.50", b"Cake x1 3.50", b"Total 8.50", b"Shop Spooled", b"Jam x3 1.00"]
        positions = [received.find(line) for line in lines]
        self.assertTrue(all(p >= 0 for p in positions), (positions, received[:400]))
        self.assertEqual(positions, sorted(positions))
        self.assertNotIn(b"${", received)
        self.assertEqual(received.count(b"Shop Corner"), 1)  # only the print that expanded was sent

    def test_an_unprintable_print_carries_the_printers_status(self):
        for option, flag in (("--paper-empty", "paper_empty"), ("--cover-open", "cover_open")):
            with self.subTest(option):
                own = OwnVirtualPrinter(self, option)
                with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
                    printer.open()
                    with self.assertRaises(prelix10.UnprintableError) as raised:
                        printer.print(receipt())
                    printer.close()
                own.stop()
                status = raised.exception.status
                self.assertIsInstance(status, prelix10.StatusFlags)
                self.assertTrue(status.has_error)
                self.assertTrue(getattr(status, flag))
                self.assertIn(flag.split("_")[0], (status.description or "").lower())
        with self.assertRaises(prelix10.ArgumentError) as raised:
            prelix10.PrinterBuilder().style_magnification(0, 9)
        self.assertIsNone(raised.exception.status)


class LabDiscoveryTest(unittest.TestCase):
    """The README's lab: three virtual printers on 127.0.0.2 to 127.0.0.4 sharing their port numbers, found
    by a discovery in loopback mode."""

    def start_lab(self, tool):
        """Starts the three printers, the first on free ports and the others on the same numbers; returns the
        ports, or None when some other socket held one of them on another address."""
        processes = []
        ports = None
        for n in (2, 3, 4):
            options = ["--host", "127.0.0.%d" % n, "--mac", "00:11:62:0A:00:%02X" % n, "--serial", "LAB-000%d" % n,
                       "--seconds", "100"]
            if ports is None:
                data_port = 20000 + int.from_bytes(os.urandom(2), "big") % 12000
                options += ["--data-port", str(data_port), "--discovery-port", "0"]
            else:
                options += ["--data-port", str(ports[0]), "--status-port", str(ports[1]), "--discovery-port",
                            str(ports[2])]
            process = subprocess.Popen([tool] + options, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            processes.append(process)
            words = process.stdout.readline().split()  # the tool's first line, or nothing when it exits
            if len(words) < 6 or words[0] != b"data":
                for started in processes:
                    started.terminate()
                    started.communicate(timeout=60)
                return None
            ports = ports or (int(words[1]), int(words[3]), int(words[5]))
        self.addCleanup(self.stop_lab, processes)
        return ports

    def stop_lab(self, processes):
        if ARGS.data_port is not None:
            prelix10.lan_use_loopback(ARGS.data_port, ARGS.status_port, ARGS.discovery_port)
        for process in processes:
            process.terminate()
            process.communicate(timeout=60)

    def test_discovery_in_loopback_mode_finds_each_printer_of_the_lab(self):
        tool = virtual_printer_tool()
        if tool is None:
            self.skipTest("no virtual printer tool (--virtual-printer)")
        ports = None
        for _ in range(20):
            ports = self.start_lab(tool)
            if ports is not None:
                break
        self.assertIsNotNone(ports, "the lab did not start")
        prelix10.lan_use_loopback(*ports)
        printers = prelix10.discover(3)
        identifiers = sorted(printer.identifier for printer in printers)
        for printer in printers:
            printer.release()
        self.assertEqual(identifiers, ["0011620A0002", "0011620A0003", "0011620A0004"])


class SpoolJobStateTest(unittest.TestCase):
    def test_job_state_is_a_spool_job_state(self):
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            job = printer.spool_print(receipt("spooled state\n"))
            state = printer.get_spool_job_status(job).job_state
            self.assertIsInstance(state, prelix10.SpoolJobState)
            self.assertIn(state, list(prelix10.SpoolJobState))
            self.assertTrue(all(isinstance(j.job_state, prelix10.SpoolJobState)
                                for j in printer.get_spool_job_status_list(10)))
            printer.close()


class InterfaceNamesTest(unittest.TestCase):
    """What the package shows of itself: the delegate events it takes, and its public names."""

    def test_an_unknown_delegate_event_names_the_events_of_its_table(self):
        doc = prelix10.Printer.set_delegate.__doc__
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            for kind in ("printer", "drawer", "input_device", "display"):
                with self.assertRaises(TypeError) as raised:
                    printer.set_delegate(kind, on_paper_out=print)
                message = str(raised.exception)
                self.assertIn("on_paper_out", message)
                valid = message.split("events are ")[1].rstrip(")").split(", ")
                self.assertIn("communication_error_did_occur", valid)
                section = doc.split('- "%s":' % kind)[1].split("\n        - ")[0]
                for name in valid:
                    self.assertIn(name + "(", section, kind)
                # Every listed name is one the table takes.
                printer.set_delegate(kind, **{name: print for name in valid})
                printer.set_delegate(kind)
            self.assertIn("printer_is_paper_empty", doc)

    def test_dir_shows_the_interface_only(self):
        shown = dir(prelix10)
        for name in ("ctypes", "os", "sys", "json", "threading", "Any", "Callable", "Optional"):
            self.assertNotIn(name, shown)
        for name in ("ctypes", "os", "sys", "threading"):
            self.assertFalse(hasattr(prelix10, name), name)
        for name in prelix10.__all__:
            self.assertTrue(hasattr(prelix10, name), name)
            self.assertIn(name, shown)
        for name in ("SpoolJobState", "TemplateExtensionParameter", "PrinterParameter", "StatusFlags"):
            self.assertIn(name, prelix10.__all__)
        # The annotations still resolve, so tools that read the types at run time work.
        import typing
        for name in prelix10.__all__:
            value = getattr(prelix10, name)
            functions = [value] if inspect.isfunction(value) else [
                f for f in vars(value).values() if inspect.isfunction(f)] if inspect.isclass(value) else []
            for function in functions:
                typing.get_type_hints(function)

class CallbackTableTest(unittest.TestCase):
    """A table changed while its events run: its thunks live until the library says it is done with it."""

    def setUp(self):
        if ARGS.data_port is None:
            self.skipTest("needs the virtual printer")

    def test_a_completion_releases_discoveries_or_clears_a_delegate_while_events_are_in_flight(self):
        # The completion holds the interpreter while the discoveries' finds reach their thunks, so those
        # events wait for it, already inside the library's call of the table, when their tables go; an
        # ordinary release follows each round.
        other = prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1")  # not open: its status read fails at once
        interval = sys.getswitchinterval()
        sys.setswitchinterval(1.0)
        try:
            for round_ in range(60):
                found = []
                discoveries = [prelix10.Discovery(on_found=lambda _d, printer: (found.append(1), printer.release()))
                               for _ in range(4)]
                holder = prelix10.Printer(prelix10.INTERFACE_LAN, "127.0.0.1")
                holder.set_delegate("printer", printer_is_ready=lambda p: None)
                done = threading.Event()

                def change(_value, _error, discoveries=discoveries, holder=holder, done=done):
                    end = time.monotonic() + 0.02
                    while time.monotonic() < end:
                        pass
                    for discovery in discoveries:
                        discovery.release()
                    holder.set_delegate("printer")
                    done.set()
                for discovery in discoveries:
                    discovery.start(-1)
                other.get_status(callback=change)
                self.assertTrue(done.wait(20), round_)
                prelix10.Discovery().release()
                holder.release()
                del discoveries, holder
        finally:
            sys.setswitchinterval(interval)
            other.release()

    def test_a_child_forked_while_a_delegate_event_runs_clears_the_table_and_exits(self):
        skip_forks_under_address_sanitizer(self)
        code, output = run_script("""
            import os, signal, warnings
            warnings.simplefilter("ignore", DeprecationWarning)  # fork() with the library's threads running
            entered, go = threading.Event(), threading.Event()
            def ready(printer):
                entered.set()
                go.wait(30)
            printer = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1")
            printer.set_delegate("printer", printer_is_ready=ready)
            printer.open(callback=lambda value, error: None)
            if not entered.wait(20):
                sys.exit("no event")
            pid = os.fork()
            if pid == 0:
                # The event runs in the parent only: the child clears its table, releases the printer and
                # exits (its exit hook clears the tables again).
                printer.set_delegate("printer")
                printer.release()
                sys.exit(0)
            ended = []
            waiter = threading.Thread(target=lambda: ended.append(os.waitpid(pid, 0)[1]))
            waiter.start()
            waiter.join(20)
            if waiter.is_alive():
                os.kill(pid, signal.SIGKILL)
                waiter.join()
                print("child stuck")
            else:
                print("child", os.waitstatus_to_exitcode(ended[0]))
            go.set()
            """)
        self.assertEqual(code, 0, output)
        self.assertIn("child 0", output)

    def test_children_forked_while_threads_make_c_calls_use_the_library_at_once(self):
        skip_forks_under_address_sanitizer(self)
        code, output = run_script("""
            import os, select, signal, warnings
            warnings.simplefilter("ignore", DeprecationWarning)  # fork() with threads running
            printer = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1")
            stop = threading.Event()
            calls = [0]
            def read():
                while not stop.is_set():
                    printer.is_opened
                    calls[0] += 1
            readers = [threading.Thread(target=read) for _ in range(4)]
            for reader in readers:
                reader.start()
            while calls[0] < 1000:
                time.sleep(0.001)
            stuck = failed = 0
            for _ in range(200):
                pid = os.fork()
                if pid == 0:
                    # The printer the readers were inside of, then one of the child's own.
                    own = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1")
                    os._exit(0 if not printer.is_opened and not own.is_opened else 1)
                watch = select.poll()
                handle = os.pidfd_open(pid)
                watch.register(handle, select.POLLIN)
                ended = watch.poll(10000)
                os.close(handle)
                if not ended:
                    os.kill(pid, signal.SIGKILL)
                    stuck += 1
                status = os.waitpid(pid, 0)[1]
                if ended and os.waitstatus_to_exitcode(status) != 0:
                    failed += 1
            stop.set()
            for reader in readers:
                reader.join()
            print("stuck", stuck, "failed", failed)
            """, seconds=300)
        self.assertEqual(code, 0, output)
        self.assertIn("stuck 0 failed 0", output)


def print_ticket(printer, ticket, attempts):
    """The README's rule for a failed print, as its service example follows it: a print that was not sent is
    printed again, after an open when the printer is no longer open. Returns the errors of the failed
    attempts, and whether the ticket printed."""
    errors = []
    while len(errors) < attempts:
        try:
            if not printer.is_opened:
                printer.open(timeout=60)
            printer.print(ticket, timeout=60)
            return errors, True
        except prelix10.Prelix10Error as error:
            errors.append(error)
            if error.may_be_on_paper:
                break
    return errors, False


class ServiceRuleTest(unittest.TestCase):
    def test_a_service_following_the_rule_prints_its_next_ticket_after_a_printer_restart(self):
        # (The printer stayed open over the dead connection: every print failed "Connection closed by the
        # device." and every open "Already Opened.".)
        own = OwnVirtualPrinter(self)
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            errors, printed = print_ticket(printer, receipt("before the restart\n"), 2)
            self.assertTrue(printed, errors)
            own.restart()
            errors, printed = print_ticket(printer, receipt("after the restart\n"), 2)
            self.assertTrue(printed, [e.message for e in errors])
            self.assertTrue(all(e.job_fate == prelix10.JobFate.NOT_SENT or e.job_fate == prelix10.JobFate.NONE
                                for e in errors), [e.message for e in errors])
            printer.close()
        self.assertIn(b"after the restart", own.stop())


def readme_print_ticket():
    """The README's print_ticket, as it stands there."""
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
    with open(readme, encoding="utf-8") as text:
        blocks = text.read().split("```python\n")[1:]
    source = [block.split("```")[0] for block in blocks if "def print_ticket(" in block]
    if len(source) != 1:
        raise AssertionError("the README has no Python block defining print_ticket")
    namespace = {}
    exec(compile(source[0], "README.md", "exec"), namespace)
    return namespace["print_ticket"]


class ReadmeServiceExampleTest(unittest.TestCase):
    """The README's service example, called with a printer and a ticket (and a time) only, prints each ticket
    once through what makes a printer refuse jobs for a few seconds (it tried three times within a few
    milliseconds and gave up on the ticket); and when it gives up, it does so within the ticket's time
    (+1 s), returning the error that tells why (it returned only False, after the open's whole 10 s)."""

    def print_through(self, text, change, *options):
        """Prints one ticket through the README's print_ticket while change(own printer, go) runs on a thread
        of its own; the ticket goes once change sets go."""
        own = OwnVirtualPrinter(self, *options)
        print_ticket = readme_print_ticket()
        go = threading.Event()
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            changing = threading.Thread(target=change, args=(own, go))
            changing.start()
            try:
                self.assertTrue(go.wait(60))
                error = print_ticket(printer, receipt(text + "\n"))
            finally:
                changing.join()
            printer.close()
        self.assertIsNone(error)
        self.assertEqual(own.stop().count(text.encode()), 1)

    def test_a_ticket_sent_during_a_roll_change_prints_once(self):
        def change(own, go):
            go.set()
            time.sleep(2)
            own.control("paper ok")
        self.print_through("roll change ticket", change, "--paper-empty")

    def test_a_ticket_sent_as_the_printer_is_killed_prints_once_after_its_restart(self):
        def change(own, go):
            own.kill()
            go.set()
            time.sleep(1)
            own.start_again()
        self.print_through("restart ticket", change)

    def give_up(self, printer, ticket, seconds):
        """The README's print_ticket with `seconds` for the ticket: the error it returned, once it returned
        within that time (+1 s)."""
        start = time.monotonic()
        error = readme_print_ticket()(printer, ticket, seconds=seconds)
        took = time.monotonic() - start
        self.assertLess(took, seconds + 1, error)
        self.assertIsInstance(error, prelix10.Prelix10Error)
        return error, took

    def test_with_no_printer_it_gives_up_within_its_time_telling_why(self):
        # On loopback, where nothing answers 127.0.0.77.
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.77") as absent:
            error, _ = self.give_up(absent, receipt("absent ticket\n"), 5)
        self.assertEqual(error.message, "Device not found.")
        self.assertFalse(error.may_be_on_paper)
        self.assertNotIsInstance(error, prelix10.ArgumentError)

    def test_while_the_printer_refuses_it_gives_up_within_its_time_with_nothing_sent(self):
        own = OwnVirtualPrinter(self, "--paper-empty")
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            error, took = self.give_up(printer, receipt("refused ticket\n"), 3)
            printer.close()
        self.assertGreater(took, 2, "it tried again a second apart until its time was nearly up")
        self.assertEqual((error.message, error.job_fate), ("Device has error.", prelix10.JobFate.NOT_SENT))
        self.assertNotIn(b"refused ticket", own.stop())

    def test_a_print_that_outlasts_the_tickets_time_ends_by_it_and_may_be_on_paper(self):
        # The print gets what is left of the ticket's 3 s, not the print's own 30 s.
        OwnVirtualPrinter(self, "--print-delay", "20000")
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            error, _ = self.give_up(printer, receipt("slow ticket\n"), 3)
            printer.close()
        self.assertEqual(error.message, "Print timed out.")
        self.assertTrue(error.may_be_on_paper)

    def test_a_wrong_ticket_is_told_at_once(self):
        OwnVirtualPrinter(self)
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            error, took = self.give_up(printer, "not a command document", 5)
            printer.close()
        self.assertLess(took, 1)
        self.assertIsInstance(error, prelix10.ArgumentError)
        self.assertIs(error.job_fate, prelix10.JobFate.NOT_SENT)

    def test_after_a_ticket_the_printers_own_timeouts_are_back(self):
        # (The printer kept the ticket's leftovers, under a second: a plain print of a job that takes the
        # printer 1.5 s ended "Print timed out.", may be on paper, though it printed.)
        own = OwnVirtualPrinter(self)
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            self.assertIsNone(readme_print_ticket()(printer, receipt("quick ticket\n"), seconds=1))
            self.assertEqual(printer.get_timeout(prelix10.Timeout.OPEN), 10000)
            self.assertEqual(printer.get_timeout(prelix10.Timeout.PRINT), 30000)
            own.control("print-delay 1500")
            printer.print(receipt("plain print\n"))
            printer.close()

    def test_two_threads_printing_on_one_printer_leave_its_own_timeouts(self):
        # A reprint button beside the ticket loop: the tickets take turns, both print once, and the printer's
        # own timeouts are back once both returned. (The reprint found the loop ticket's time as the print
        # timeout and put it back after the loop ticket had put the printer's own back.)
        own = OwnVirtualPrinter(self, "--print-delay", "2000")
        print_ticket = readme_print_ticket()
        errors = {}
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            loop = threading.Thread(target=lambda: errors.update(
                loop=print_ticket(printer, receipt("loop ticket\n"), seconds=20)))
            loop.start()
            try:
                # The reprint comes while the loop ticket runs with its own time.
                deadline = time.monotonic() + 20
                while printer.get_timeout(prelix10.Timeout.PRINT) == 30000 and time.monotonic() < deadline:
                    time.sleep(0.002)
                errors["reprint"] = print_ticket(printer, receipt("reprint ticket\n"), seconds=20)
            finally:
                loop.join()
            timeouts = (printer.get_timeout(prelix10.Timeout.OPEN), printer.get_timeout(prelix10.Timeout.PRINT))
            printer.close()
        self.assertEqual(errors, {"loop": None, "reprint": None})
        self.assertEqual(timeouts, (10000, 30000))
        received = own.stop()
        self.assertEqual((received.count(b"loop ticket"), received.count(b"reprint ticket")), (1, 1))


class AbsentPrinterTimeoutTest(unittest.TestCase):
    def test_a_timeout_not_shorter_than_the_opens_own_reports_the_librarys_outcome(self):
        # The wait of timeout= raced the library's own open timeout of the same length: about every other
        # open ended WaitTimeoutError, and the next open queued behind the one that went on.
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.77") as absent:
            absent.set_timeout(prelix10.Timeout.OPEN, 2000)
            outcomes = []
            for _ in range(3):
                try:
                    absent.open(timeout=2)
                    outcomes.append("opened")
                except prelix10.Prelix10Error as error:
                    outcomes.append(error.message)
        self.assertEqual(outcomes, ["Device not found."] * 3)


class QueuedPrintDeadlineTest(unittest.TestCase):
    def test_a_print_behind_a_late_configuration_read_reports_the_librarys_outcome_by_its_own_deadline(self):
        # (The print reported when the read ended: with timeout= it raised WaitTimeoutError after 7 s, may be
        # on paper, for a print that the library then reported "Print timed out." with nothing sent.)
        own = OwnVirtualPrinter(self, "--spooler")
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            own.control("reply-delay 12000")
            # Once a status read goes unanswered, the printer answers late.
            printer.set_timeout(prelix10.Timeout.GET_STATUS, 300)
            for _ in range(100):
                try:
                    printer.get_status()
                except prelix10.Prelix10Error as late:
                    self.assertEqual(late.message, "Request timed out.")
                    break
            else:
                self.fail("the printer never answered late")
            read = threading.Event()
            printer.get_configuration(callback=lambda value, error: read.set())
            printer.set_timeout(prelix10.Timeout.PRINT, 2000)
            called = time.monotonic()
            with self.assertRaises(prelix10.Prelix10Error) as raised:
                printer.print_command(receipt("queued behind the read\n"), timeout=2.0)
            took = time.monotonic() - called
            self.assertTrue(read.wait(60), "the configuration read never ended")
            own.control("reply-delay 0")
            printer.close()
        error = raised.exception
        self.assertNotIsInstance(error, prelix10.WaitTimeoutError)
        self.assertEqual(error.message, "Print timed out.")
        self.assertIs(error.job_fate, prelix10.JobFate.NOT_SENT)
        self.assertLessEqual(took, 2.5)
        self.assertNotIn(b"queued behind the read", own.stop())

    def test_queued_prints_call_back_one_at_a_time_and_lapsed_ones_by_their_deadline(self):
        # Sixteen prints queued at once, 1.5 s a job, 4 s to print. (The ones that lapsed before their turn
        # called back each on a thread of its own while the running print's callback ran: up to 14 at once.)
        OwnVirtualPrinter(self, "--print-delay", "1500")
        count = 16
        guard = threading.Lock()
        state = {"running": 0, "most": 0}
        ended = {}
        done = threading.Event()
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            printer.set_timeout(prelix10.Timeout.PRINT, 4000)
            called = time.monotonic()

            def callback(index):
                def report(value, error):
                    took = time.monotonic() - called
                    with guard:
                        state["running"] += 1
                        state["most"] = max(state["most"], state["running"])
                    time.sleep(0.02)  # a callback that takes a moment (a journal write)
                    with guard:
                        state["running"] -= 1
                        ended[index] = (error, took)
                        if len(ended) == count:
                            done.set()
                return report

            for index in range(count):
                printer.print_command(receipt("queued %d\n" % index), callback=callback(index))
            self.assertTrue(done.wait(30), "not every print called back")
            printer.close()
        self.assertEqual(state["most"], 1, "callbacks of one printer ran at once")
        lapsed = [(error, took) for error, took in ended.values()
                  if error is not None and error.message == "Print timed out."
                  and error.job_fate is prelix10.JobFate.NOT_SENT]
        self.assertGreaterEqual(len(lapsed), count - 4)
        for error, took in lapsed:
            self.assertLessEqual(took, 4.5, error)


class JobFateTest(unittest.TestCase):
    def test_a_print_refused_by_a_paper_empty_printer_was_not_sent(self):
        own = OwnVirtualPrinter(self, "--paper-empty")
        with prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1") as printer:
            printer.open()
            with self.assertRaises(prelix10.UnprintableError) as raised:
                printer.print(receipt("never printed\n"))
            # The same printer's other operations' errors tell no fate.
            with self.assertRaises(prelix10.ArgumentError) as argument:
                printer.set_timeout(prelix10.Timeout.PRINT, -1)
            printer.close()
        received = own.stop()
        error = raised.exception
        self.assertEqual(error.message, "Device has error.")
        self.assertIs(error.job_fate, prelix10.JobFate.NOT_SENT)
        # The line a person reads tells both.
        self.assertIn("prelix10.UnprintableError: Device has error. (unprintable, code 8, detail 1000) The printer "
                      "reports paper empty. The job was not sent: safe to print it again.",
                      "".join(traceback.format_exception_only(type(error), error)))
        self.assertFalse(error.may_be_on_paper)
        self.assertIs(argument.exception.job_fate, prelix10.JobFate.NONE)
        self.assertNotIn(b"never printed", received)

    def test_a_print_refused_before_anything_went_was_not_sent(self):
        printer = prelix10.Printer(prelix10.Interface.LAN, "127.0.0.1")
        with self.assertRaises(prelix10.ArgumentError) as wait:
            printer.print_raw(b"never\n", timeout=-1)
        with self.assertRaises(prelix10.ArgumentError) as budget:
            printer.spool_print("{}", job_timeout=2 ** 70)
        printer.release()
        with self.assertRaises(prelix10.ArgumentError) as released:
            printer.print_command("{}")
        for refused in (wait, budget, released):
            self.assertIs(refused.exception.job_fate, prelix10.JobFate.NOT_SENT)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--library")
    parser.add_argument("--data-port", type=int)
    parser.add_argument("--status-port", type=int)
    parser.add_argument("--discovery-port", type=int)
    parser.add_argument("--cloud", nargs=5, metavar=("URL", "CA_FILE", "DATA", "STATUS", "DISCOVERY"))
    parser.add_argument("--simulated-wlan", action="store_true")
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--virtual-printer")
    ARGS, rest = parser.parse_known_args()
    if ARGS.cloud:
        ARGS.data_port, ARGS.status_port, ARGS.discovery_port = (int(port) for port in ARGS.cloud[2:])
    if None in (ARGS.data_port, ARGS.status_port, ARGS.discovery_port) and not ARGS.simulated_wlan:
        parser.error("the printer's ports are needed (--data-port, --status-port, --discovery-port or --cloud)")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
