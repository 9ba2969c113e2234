"""The values the library's calls take and give, as enums, with the flat names the package has always had
for them, and the names of the error kinds."""
import enum as _enum

__all__ = ["Interface", "Timeout", "Alignment", "Font", "CutType", "BarcodeSymbology", "QRCodeLevel", "Drawer",
           "WLanMode", "WLanSecurityType", "FirmwareUpdateStep", "LogLevel", "ErrorKind", "JobFate",
           "SpoolJobState", "INTERFACE_UNKNOWN", "INTERFACE_USB", "INTERFACE_BLUETOOTH", "INTERFACE_BLUETOOTH_LE",
           "INTERFACE_LAN", "TIMEOUT_OPEN", "TIMEOUT_GET_STATUS", "TIMEOUT_PRINT", "TIMEOUT_CONFIGURATION",
           "ALIGNMENT_LEFT", "ALIGNMENT_CENTER", "ALIGNMENT_RIGHT", "FONT_A", "FONT_B", "CUT_FULL", "CUT_PARTIAL",
           "CUT_FULL_DIRECT", "CUT_PARTIAL_DIRECT", "CUT_TEAR_OFF", "BARCODE_UPC_E", "BARCODE_UPC_A",
           "BARCODE_JAN8", "BARCODE_EAN8", "BARCODE_JAN13", "BARCODE_EAN13", "BARCODE_CODE39", "BARCODE_ITF",
           "BARCODE_CODE128", "BARCODE_CODE93", "BARCODE_NW7", "QR_LEVEL_L", "QR_LEVEL_M", "QR_LEVEL_Q",
           "QR_LEVEL_H", "DRAWER_1", "DRAWER_2", "DRAWER_3", "DRAWER_4", "WLAN_MODE_UNKNOWN",
           "WLAN_MODE_INFRASTRUCTURE", "WLAN_MODE_ACCESS_POINT", "WLAN_SECURITY_UNKNOWN", "WLAN_SECURITY_OPEN",
           "WLAN_SECURITY_WPA_PERSONAL", "WLAN_SECURITY_WPA2_PERSONAL", "WLAN_SECURITY_WPA3_SAE",
           "WLAN_SECURITY_AUTO", "FIRMWARE_UPDATE_STEP_DOWNLOAD", "FIRMWARE_UPDATE_STEP_TRANSMIT", "LOG_LEVEL_OFF",
           "LOG_LEVEL_ALL", "ERROR_KINDS"]


class Interface(_enum.IntEnum):
    """How a device is connected."""
    UNKNOWN = 0
    USB = 1
    BLUETOOTH = 2
    BLUETOOTH_LE = 3
    LAN = 4


class Timeout(_enum.IntEnum):
    """The printer's time budgets (Printer.get_timeout and set_timeout)."""
    OPEN = 0
    GET_STATUS = 1
    PRINT = 2
    CONFIGURATION = 3


class Alignment(_enum.IntEnum):
    """Horizontal alignment of what follows."""
    LEFT = 0
    CENTER = 1
    RIGHT = 2


class Font(_enum.IntEnum):
    """The printer's fonts."""
    A = 0
    B = 1


class CutType(_enum.IntEnum):
    """How the paper is cut."""
    FULL = 0
    PARTIAL = 1
    FULL_DIRECT = 2
    PARTIAL_DIRECT = 3
    TEAR_OFF = 4


class BarcodeSymbology(_enum.IntEnum):
    """Barcode symbologies."""
    UPC_E = 0
    UPC_A = 1
    JAN8 = 2
    EAN8 = 3
    JAN13 = 4
    EAN13 = 5
    CODE39 = 6
    ITF = 7
    CODE128 = 8
    CODE93 = 9
    NW7 = 10


class QRCodeLevel(_enum.IntEnum):
    """QR code error correction levels."""
    L = 0
    M = 1
    Q = 2
    H = 3


class Drawer(_enum.IntEnum):
    """Cash drawer channels."""
    DRAWER_1 = 0
    DRAWER_2 = 1
    DRAWER_3 = 2
    DRAWER_4 = 3


class WLanMode(_enum.IntEnum):
    """Wireless LAN modes (the ASCII digit the device uses)."""
    UNKNOWN = 0x30
    INFRASTRUCTURE = 0x31
    ACCESS_POINT = 0x32


class WLanSecurityType(_enum.IntEnum):
    """Wireless LAN security types."""
    UNKNOWN = 0
    OPEN = 1
    WPA_PERSONAL = 2
    WPA2_PERSONAL = 3
    WPA3_SAE = 4
    AUTO = 5


class FirmwareUpdateStep(_enum.IntEnum):
    """The steps a firmware update reports to on_progress."""
    DOWNLOAD = 0
    TRANSMIT = 1


class LogLevel(_enum.IntEnum):
    """The library's log: off, or every line."""
    OFF = 0
    ALL = 1


class ErrorKind(_enum.IntEnum):
    """The kind of a failure: the numeric code of a Prelix10Error."""
    UNKNOWN = 0
    ARGUMENT = 1
    BAD_RESPONSE = 2
    COMMUNICATION = 3
    ILLEGAL_DEVICE_STATE = 4
    IN_USE = 5
    INVALID_OPERATION = 6
    NOT_FOUND = 7
    UNPRINTABLE = 8
    UNSUPPORTED_MODEL = 9
    UNSUPPORTED_OS_VERSION = 10
    AUTHENTICATION = 11
    SERVER_COMMUNICATION = 12


class JobFate(_enum.IntEnum):
    """What a print's error says of its job (Prelix10Error.job_fate): NOT_SENT, nothing of it reached the
    printer (safe to print again); MAY_BE_ON_PAPER, part or all of it may have (ask before printing again).
    NONE for the error of any other operation."""
    NONE = 0
    NOT_SENT = 1
    MAY_BE_ON_PAPER = 2


class SpoolJobState(_enum.IntEnum):
    """The state of a spooled job (SpoolJob.job_state)."""
    UNKNOWN = 0
    ACCEPTED = 1
    PRINT_FAILED_BY_TIMEOUT_BEFORE_PRINTING = 2
    PRINTING = 3
    WAITING_PAPER_TAKEN = 4
    WAITING_PRINTER_READY = 5
    PRINT_SUCCEEDED = 6
    PRINT_FAILED_BY_PRINTER_ERROR = 7
    PRINT_FAILED_BY_TIMEOUT = 8
    PRINT_FAILED_BY_POWER_OFF = 9


# The names the package has always had for these values.
INTERFACE_UNKNOWN, INTERFACE_USB, INTERFACE_BLUETOOTH, INTERFACE_BLUETOOTH_LE, INTERFACE_LAN = Interface
TIMEOUT_OPEN, TIMEOUT_GET_STATUS, TIMEOUT_PRINT, TIMEOUT_CONFIGURATION = Timeout
ALIGNMENT_LEFT, ALIGNMENT_CENTER, ALIGNMENT_RIGHT = Alignment
FONT_A, FONT_B = Font
CUT_FULL, CUT_PARTIAL, CUT_FULL_DIRECT, CUT_PARTIAL_DIRECT, CUT_TEAR_OFF = CutType
(BARCODE_UPC_E, BARCODE_UPC_A, BARCODE_JAN8, BARCODE_EAN8, BARCODE_JAN13, BARCODE_EAN13, BARCODE_CODE39,
 BARCODE_ITF, BARCODE_CODE128, BARCODE_CODE93, BARCODE_NW7) = BarcodeSymbology
QR_LEVEL_L, QR_LEVEL_M, QR_LEVEL_Q, QR_LEVEL_H = QRCodeLevel
DRAWER_1, DRAWER_2, DRAWER_3, DRAWER_4 = Drawer
WLAN_MODE_UNKNOWN, WLAN_MODE_INFRASTRUCTURE, WLAN_MODE_ACCESS_POINT = WLanMode
(WLAN_SECURITY_UNKNOWN, WLAN_SECURITY_OPEN, WLAN_SECURITY_WPA_PERSONAL, WLAN_SECURITY_WPA2_PERSONAL,
 WLAN_SECURITY_WPA3_SAE, WLAN_SECURITY_AUTO) = WLanSecurityType
FIRMWARE_UPDATE_STEP_DOWNLOAD, FIRMWARE_UPDATE_STEP_TRANSMIT = FirmwareUpdateStep
LOG_LEVEL_OFF, LOG_LEVEL_ALL = LogLevel

ERROR_KINDS = ("unknown", "argument", "badResponse", "communication", "illegalDeviceState", "inUse",
               "invalidOperation", "notFound", "unprintable", "unsupportedModel", "unsupportedOSVersion",
               "authentication", "serverCommunication")
