#pragma once

// Public: the delegate interfaces through which a printer object reports what its background monitor sees
// (printer, drawer, input device, display), and the drawer part of the detailed status. Every delegate
// method is optional: the defaults do nothing. Each is called on the printer's queue.

#include <memory>
#include <optional>

#include "prelix10/core/ByteBlock.hpp"
#include "prelix10/core/DrawerOpenedMethod.hpp"
#include "prelix10/core/Export.hpp"
#include "prelix10/core/OrvoPrinterStatus.hpp"
#include "prelix10/core/Prelix10Error.hpp"

namespace Prelix10 {

class OrvoPrinter;

class PRELIX10_EXPORT PrinterDelegate {
  public:
    virtual ~PrinterDelegate() = default;
    virtual void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error&) {}
    virtual void printerIsReady(OrvoPrinter&) {}
    virtual void printerDidHaveError(OrvoPrinter&) {}
    virtual void printerIsPaperReady(OrvoPrinter&) {}
    virtual void printerIsPaperNearEmpty(OrvoPrinter&) {}
    virtual void printerIsPaperEmpty(OrvoPrinter&) {}
    virtual void printerIsCoverOpen(OrvoPrinter&) {}
    virtual void printerIsCoverClose(OrvoPrinter&) {}
};

class PRELIX10_EXPORT DrawerDelegate {
  public:
    virtual ~DrawerDelegate() = default;
    virtual void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error&) {}
    virtual void drawerDidSwitch(OrvoPrinter&, bool /*openCloseSignal*/) {}
    virtual void drawerDidSwitchStatusDetails(OrvoPrinter&, std::shared_ptr<const OrvoPrinterStatusDetail>) {}
};

class PRELIX10_EXPORT InputDeviceDelegate {
  public:
    virtual ~InputDeviceDelegate() = default;
    virtual void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error&) {}
    virtual void inputDeviceDidConnect(OrvoPrinter&) {}
    virtual void inputDeviceDidDisconnect(OrvoPrinter&) {}
    virtual void inputDeviceDidReceive(OrvoPrinter&, const ByteBlock&) {}
};

class PRELIX10_EXPORT DisplayDelegate {
  public:
    virtual ~DisplayDelegate() = default;
    virtual void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error&) {}
    virtual void displayDidConnect(OrvoPrinter&) {}
    virtual void displayDidDisconnect(OrvoPrinter&) {}
};

// The four delegate slots of a printer object, copied as one value.
struct PRELIX10_EXPORT PrinterDelegates {
    std::weak_ptr<PrinterDelegate> printer;
    std::weak_ptr<DrawerDelegate> drawer;
    std::weak_ptr<InputDeviceDelegate> inputDevice;
    std::weak_ptr<DisplayDelegate> display;
};

// The drawer part of the detailed status; an empty field equals only an empty field.
struct PRELIX10_EXPORT DrawerStatusDetail {
    std::optional<bool> drawerOpenError;
    std::optional<DrawerOpenedMethod> drawer1OpenedMethod;
    std::optional<bool> drawer1OpenCloseSignal;
    std::optional<DrawerOpenedMethod> drawer2OpenedMethod;
    std::optional<bool> drawer2OpenCloseSignal;
    std::optional<DrawerOpenedMethod> drawer3OpenedMethod;
    std::optional<bool> drawer3OpenCloseSignal;
    std::optional<DrawerOpenedMethod> drawer4OpenedMethod;
    std::optional<bool> drawer4OpenCloseSignal;
    std::optional<bool> externalDevice1Connected;
    std::optional<bool> externalDevice2Connected;
    std::optional<bool> externalDevice3Connected;
    std::optional<bool> externalDevice4Connected;

    static DrawerStatusDetail from(const OrvoPrinterStatusDetailInternal* detail);
    bool operator==(const DrawerStatusDetail&) const = default;
};

}  // namespace Prelix10
