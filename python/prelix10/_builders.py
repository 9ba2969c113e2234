"""Builders: the steps of a printer's part of a command document, and the document itself."""
from __future__ import annotations

import os as _os
from typing import Any, Optional, Tuple, Union

from ._arguments import _bytes, _flag, _float, _int, _text
from ._enums import Alignment, BarcodeSymbology, CutType, Drawer, ErrorKind, Font, QRCodeLevel
from ._errors import ArgumentError
from ._library import _call, _get, _l, _optional, _owned_text
from ._operations import _Handle

__all__ = ["ImageSource", "TemplateExtensionParameter", "PrinterParameter", "PrinterBuilder", "DocumentBuilder"]

ImageSource = Union[str, "_os.PathLike[str]", bytes, bytearray, memoryview, Any]


class TemplateExtensionParameter:
    """The template extension of a printer builder. With enable_array_field_data, the builder's part of a
    template is repeated once for each element of the field data's array that its specifiers name:
    ${items.name} reads "name" of each element of "items" in turn (see the README's section "Templates")."""

    def __init__(self, enable_array_field_data: bool = False):
        self.enable_array_field_data = bool(enable_array_field_data)

    def __eq__(self, other: object) -> bool:
        return (isinstance(other, TemplateExtensionParameter)
                and other.enable_array_field_data == self.enable_array_field_data)

    def __repr__(self) -> str:
        return "TemplateExtensionParameter(enable_array_field_data=%r)" % self.enable_array_field_data


class PrinterParameter:
    """The parameter of a printer builder: its template extension (a TemplateExtensionParameter) or None."""

    def __init__(self, template_extension: Optional[TemplateExtensionParameter] = None):
        if template_extension is not None and not isinstance(template_extension, TemplateExtensionParameter):
            raise TypeError("template_extension must be a TemplateExtensionParameter or None, not %s"
                            % type(template_extension).__name__)
        self.template_extension = template_extension

    def __eq__(self, other: object) -> bool:
        return isinstance(other, PrinterParameter) and other.template_extension == self.template_extension

    def __repr__(self) -> str:
        return "PrinterParameter(template_extension=%r)" % (self.template_extension,)


class PrinterBuilder(_Handle):
    """The steps of one printer's part of a document: styles and actions, chained:
    PrinterBuilder().style_bold().action_print_text("Hi\\n").action_cut().
    PrinterBuilder(PrinterParameter(TemplateExtensionParameter(enable_array_field_data=True))) makes the
    part of a template that is repeated for each element of an array of the field data (Printer.set_template
    and the README's section "Templates"); the parameter goes into the document when a DocumentBuilder adds
    the builder."""
    _release = "printer_builder_release"

    def __init__(self, parameter: Optional[PrinterParameter] = None) -> None:
        if parameter is not None and not isinstance(parameter, PrinterParameter):
            raise TypeError("parameter must be a PrinterParameter or None, not %s" % type(parameter).__name__)
        super().__init__(_get(_l().printer_builder_create))
        self._parameter = parameter
        extension = parameter.template_extension if parameter is not None else None
        if extension is not None:
            try:
                _call(_optional("printer_builder_set_template_extension"), self.handle,
                      _flag(extension.enable_array_field_data))
            except BaseException:
                self.release()
                raise

    @property
    def parameter(self) -> Optional[PrinterParameter]:
        """The parameter the builder was made with, or None."""
        return self._parameter

    def _do(self, name: str, *args: Any) -> "PrinterBuilder":
        _call(getattr(_l(), "printer_builder_" + name), self.handle, *args)
        return self

    def style_alignment(self, alignment: Union[Alignment, int]) -> "PrinterBuilder":
        """Aligns what follows (Alignment)."""
        return self._do("style_alignment", _int("alignment", alignment))

    def style_font(self, font: Union[Font, int]) -> "PrinterBuilder":
        """Selects a font (Font)."""
        return self._do("style_font", _int("font", font))

    def style_bold(self, enable: bool = True) -> "PrinterBuilder":
        """Bold on or off."""
        return self._do("style_bold", _flag(enable))

    def style_invert(self, enable: bool = True) -> "PrinterBuilder":
        """White on black on or off."""
        return self._do("style_invert", _flag(enable))

    def style_underline(self, enable: bool = True) -> "PrinterBuilder":
        """Underline on or off."""
        return self._do("style_underline", _flag(enable))

    def style_magnification(self, width: int, height: int) -> "PrinterBuilder":
        """Character magnification, 1 to 6 each way."""
        return self._do("style_magnification", _int("width", width), _int("height", height))

    def action_print_text(self, text: str) -> "PrinterBuilder":
        """Prints text; "\\n" ends a line."""
        return self._do("action_print_text", _text("text", text))

    def action_feed(self, millimetres: float) -> "PrinterBuilder":
        """Feeds the paper by millimetres."""
        return self._do("action_feed", _float("millimetres", millimetres))

    def action_feed_line(self, lines: int) -> "PrinterBuilder":
        """Feeds the paper by lines."""
        return self._do("action_feed_line", _int("lines", lines))

    def action_cut(self, cut_type: Union[CutType, int] = CutType.PARTIAL) -> "PrinterBuilder":
        """Cuts the paper (CutType)."""
        return self._do("action_cut", _int("cut_type", cut_type))

    def action_print_barcode(self, content: str, symbology: Union[BarcodeSymbology, int], height: float = 10.0,
                             print_hri: bool = True) -> "PrinterBuilder":
        """A barcode (BarcodeSymbology), height in millimetres, with its text below when print_hri."""
        return self._do("action_print_barcode", _text("content", content), _int("symbology", symbology),
                        _float("height", height), _flag(print_hri))

    def action_print_qr_code(self, content: str, level: Union[QRCodeLevel, int] = QRCodeLevel.M,
                             cell_size: int = 4) -> "PrinterBuilder":
        """A QR code of the error correction level (QRCodeLevel), cell_size dots a cell."""
        return self._do("action_print_qr_code", _text("content", content), _int("level", level),
                        _int("cell_size", cell_size))

    def action_print_image(self, image: ImageSource, width: Optional[int] = None, height: Optional[int] = None,
                           print_width: Optional[int] = None, diffusion: bool = False,
                           threshold: int = 127) -> "PrinterBuilder":
        """Prints a picture print_width dots wide (by default its own width in pixels); dark pixels below
        threshold (0 to 255) print, or error diffusion when diffusion is true. print_width is 1 to 65528, and
        the picture scaled to it must be at least one dot tall and, its width rounded up to a multiple of 8,
        at most 256 MiB as 4-byte pixels: any other raises ArgumentError naming print_width and adds nothing.
        image is one of:
        - a path (str or os.PathLike) of a PNG or JPEG file, decoded by the library;
        - the encoded bytes of a PNG or JPEG file;
        - an image object with Pillow's mode, size and tobytes() (modes 1, L, LA, RGB, RGBA; others through
          its convert()), transparent parts on white;
        - 8-bit grey pixels, row by row (0 black), with width and height given."""
        diffusion_flag = _flag(diffusion)
        threshold = _int("threshold", threshold)
        if isinstance(image, (str, _os.PathLike)):
            return self._do("action_print_image_file", _os.fsencode(image),
                            _int("print_width", 0 if print_width is None else print_width), diffusion_flag,
                            threshold)
        if all(hasattr(image, name) for name in ("mode", "size", "tobytes")):
            grey, width, height = _grey_of(image)
        elif width is None and height is None:
            data = _bytes("image", image)
            return self._do("action_print_image_data", data, len(data),
                            _int("print_width", 0 if print_width is None else print_width), diffusion_flag,
                            threshold)
        else:
            if width is None or height is None:
                raise TypeError("grey pixels need both width and height")
            grey = _bytes("image", image)
            width, height = _int("width", width), _int("height", height)
            if width < 1 or height < 1 or len(grey) < width * height:
                raise ArgumentError(ErrorKind.ARGUMENT, "Invalid argument: the image needs width x height grey "
                                                        "bytes.")
        print_width = width if print_width is None else _int("print_width", print_width)
        return self._do("action_print_image", grey, width, height, print_width, diffusion_flag, threshold)


def _grey_of(image: Any) -> Tuple[bytes, int, int]:
    """8-bit grey pixels of an image object with Pillow's interface, transparency composed on white."""
    mode = image.mode
    try:
        width, height = (int(v) for v in image.size)
    except (TypeError, ValueError):
        raise TypeError("image.size must be (width, height)") from None
    if mode not in ("1", "L", "LA", "RGB", "RGBA"):
        if not hasattr(image, "convert"):
            raise TypeError("image mode %r is not supported; convert the image to RGBA first" % (mode,))
        return _grey_of(image.convert("RGBA"))
    data = bytes(image.tobytes())
    if mode == "1":
        stride = (width + 7) // 8
        if len(data) < stride * height:
            raise ArgumentError(ErrorKind.ARGUMENT, "Invalid argument: the image's bytes do not cover its size.")
        grey = bytearray(width * height)
        for y in range(height):
            row = data[y * stride:(y + 1) * stride]
            for x in range(width):
                grey[y * width + x] = 255 if row[x >> 3] & (0x80 >> (x & 7)) else 0
        return bytes(grey), width, height
    channels = {"L": 1, "LA": 2, "RGB": 3, "RGBA": 4}[mode]
    if len(data) < width * height * channels:
        raise ArgumentError(ErrorKind.ARGUMENT, "Invalid argument: the image's bytes do not cover its size.")
    data = data[:width * height * channels]
    if mode == "L":
        return data, width, height
    if mode in ("RGB", "RGBA"):
        luma = bytes((299 * r + 587 * g + 114 * b + 500) // 1000
                     for r, g, b in zip(data[0::channels], data[1::channels], data[2::channels]))
    else:
        luma = data[0::2]
    if mode in ("LA", "RGBA"):
        alpha = data[channels - 1::channels]
        luma = bytes((v * a + 255 * (255 - a) + 127) // 255 for v, a in zip(luma, alpha))
    return luma, width, height


class DocumentBuilder(_Handle):
    """A command document: printer builders, drawer openings and raw bytes, in order; get_commands() gives
    the text Printer.print_command takes."""
    _release = "document_builder_release"

    def __init__(self) -> None:
        super().__init__(_get(_l().document_builder_create))

    def add_printer(self, builder: PrinterBuilder) -> "DocumentBuilder":
        """Adds a printer builder's steps (the document keeps them)."""
        if not isinstance(builder, PrinterBuilder):
            raise TypeError("builder must be a PrinterBuilder, not %s" % type(builder).__name__)
        _call(_l().document_builder_add_printer, self.handle, builder.handle)
        return self

    def add_drawer_open(self, channel: Union[Drawer, int] = Drawer.DRAWER_1, on_time: int = 200) -> "DocumentBuilder":
        """Opens a cash drawer (Drawer) with a pulse of on_time milliseconds."""
        _call(_l().document_builder_add_drawer_open, self.handle, _int("channel", channel), _int("on_time", on_time))
        return self

    def add_raw(self, data: bytes) -> "DocumentBuilder":
        """Adds bytes sent as they are."""
        data = _bytes("data", data)
        _call(_l().document_builder_add_raw, self.handle, data, len(data))
        return self

    def get_commands(self) -> str:
        """The command document as text."""
        return _owned_text(_get(_l().document_builder_get_commands, self.handle)) or ""
