#pragma once

// The managers that turn what the background monitor sees into the events of a printer object's delegates
// (PrinterDelegates.hpp).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "prelix10/printer/PrinterDelegates.hpp"
#include "prelix10/protocol/AccessoryReplyParsers.hpp"

namespace Prelix10 {

class OrvoPrinter;

// An event waiting to be raised: it resolves its delegate when it runs.
using PendingEvent = std::function<void(OrvoPrinter&)>;
using PendingEvents = std::vector<PendingEvent>;

// What the monitor asks of each manager. Status and reply handling only record events into the list; the
// monitor raises them once the printer's lock is released.
class DelegateManager {
  public:
    virtual ~DelegateManager() = default;
    virtual bool needPrinterStatus() const = 0;
    virtual ByteBlock requestCommands() const = 0;
    // Called once at the start of every poll in which the manager is active.
    virtual void beginPoll() {}
    virtual void handlePrinterStatus(const OrvoPrinterStatus& status, PendingEvents& events) = 0;
    // Takes every reply byte of this poll so far; true once the manager is done for this poll.
    virtual bool handleResponse(ByteView reply, PendingEvents& events) = 0;
    virtual PendingEvent errorEvent(const Prelix10Error& error) = 0;
};

class PrinterDelegateManager final : public DelegateManager {
  public:
    explicit PrinterDelegateManager(std::weak_ptr<PrinterDelegate> delegate)
        : delegate_(std::move(delegate)) {}
    void setDelegate(std::weak_ptr<PrinterDelegate> delegate) { delegate_ = std::move(delegate); }
    bool hasDelegate() const { return !delegate_.expired(); }
    bool needPrinterStatus() const override { return true; }
    ByteBlock requestCommands() const override { return {}; }
    void handlePrinterStatus(const OrvoPrinterStatus& status, PendingEvents& events) override;
    bool handleResponse(ByteView, PendingEvents&) override { return true; }
    PendingEvent errorEvent(const Prelix10Error& error) override;

  private:
    PendingEvent event(const char* name, void (PrinterDelegate::*method)(OrvoPrinter&)) const;
    std::weak_ptr<PrinterDelegate> delegate_;
    std::shared_ptr<const OrvoPrinterStatus> status_;
};

class DrawerDelegateManager final : public DelegateManager {
  public:
    explicit DrawerDelegateManager(std::weak_ptr<DrawerDelegate> delegate) : delegate_(std::move(delegate)) {}
    void setDelegate(std::weak_ptr<DrawerDelegate> delegate) { delegate_ = std::move(delegate); }
    bool hasDelegate() const { return !delegate_.expired(); }
    bool needPrinterStatus() const override { return true; }
    ByteBlock requestCommands() const override { return {}; }
    void handlePrinterStatus(const OrvoPrinterStatus& status, PendingEvents& events) override;
    bool handleResponse(ByteView, PendingEvents&) override { return true; }
    PendingEvent errorEvent(const Prelix10Error& error) override;

  private:
    std::weak_ptr<DrawerDelegate> delegate_;
    std::optional<bool> drawerOpenCloseSignal_;
    std::optional<DrawerStatusDetail> statusDetail_;
};

class InputDeviceDelegateManager final : public DelegateManager {
  public:
    explicit InputDeviceDelegateManager(std::weak_ptr<InputDeviceDelegate> delegate)
        : delegate_(std::move(delegate)) {}
    void setDelegate(std::weak_ptr<InputDeviceDelegate> delegate) { delegate_ = std::move(delegate); }
    bool hasDelegate() const { return !delegate_.expired(); }
    bool needPrinterStatus() const override { return false; }
    ByteBlock requestCommands() const override;
    void beginPoll() override { statusDone_ = storedDataDone_ = false; }
    void handlePrinterStatus(const OrvoPrinterStatus&, PendingEvents&) override {}
    bool handleResponse(ByteView reply, PendingEvents& events) override;
    PendingEvent errorEvent(const Prelix10Error& error) override;

  private:
    std::weak_ptr<InputDeviceDelegate> delegate_;
    InputDeviceStatusParser statusParser_;
    InputDeviceStoredDataParser storedDataParser_;
    std::optional<bool> isConnected_;
    // A part that completed in this poll is not run again, so its event is raised at most once per poll.
    bool statusDone_ = false;
    bool storedDataDone_ = false;
};

class DisplayDelegateManager final : public DelegateManager {
  public:
    explicit DisplayDelegateManager(std::weak_ptr<DisplayDelegate> delegate)
        : delegate_(std::move(delegate)) {}
    void setDelegate(std::weak_ptr<DisplayDelegate> delegate) { delegate_ = std::move(delegate); }
    bool hasDelegate() const { return !delegate_.expired(); }
    bool needPrinterStatus() const override { return false; }
    ByteBlock requestCommands() const override { return DisplayCommand::Kestrin::statusRequest(); }
    void beginPoll() override { statusDone_ = false; }
    void handlePrinterStatus(const OrvoPrinterStatus&, PendingEvents&) override {}
    bool handleResponse(ByteView reply, PendingEvents& events) override;
    PendingEvent errorEvent(const Prelix10Error& error) override;

  private:
    std::weak_ptr<DisplayDelegate> delegate_;
    DisplayStatusParser statusParser_;
    std::optional<bool> isConnected_;
    bool statusDone_ = false;
};

}  // namespace Prelix10
