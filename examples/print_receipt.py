#!/usr/bin/env python3
"""Finds a printer on the LAN, prints a receipt, reads its status. Port options keep the LAN on 127.0.0.1."""
import argparse

import prelix10 as p

parser = argparse.ArgumentParser()
for option in ("--data-port", "--status-port", "--discovery-port"):
    parser.add_argument(option, type=int, default=0)
args = parser.parse_args()
if args.data_port or args.status_port or args.discovery_port:
    p.lan_use_loopback(args.data_port, args.status_port, args.discovery_port)
receipt = (p.PrinterBuilder().style_alignment(p.Alignment.CENTER).style_bold().style_magnification(2, 2)
           .action_print_text("Corner Cafe\n").style_magnification(1, 1).style_bold(False)
           .style_alignment(p.Alignment.LEFT).action_print_text("Espresso            2.40\nTotal  2.40\n")
           .action_print_barcode("ORDER-0042", p.BarcodeSymbology.CODE39)
           .action_print_qr_code("https://example.com/r/42", p.QRCodeLevel.M)
           .action_feed(3).action_cut(p.CutType.PARTIAL))
# A document adds what is not the printer's own: here the cash drawer opens after the receipt.
document = p.DocumentBuilder().add_printer(receipt).add_drawer_open(p.Drawer.DRAWER_1, 200)
printers = p.discover(3)
if not printers:
    raise SystemExit("no printer found")
with printers[0] as printer:
    printer.open(timeout=30)
    printer.print(document, timeout=60)
    print("printed; printer error:", printer.get_status(timeout=30).has_error)
