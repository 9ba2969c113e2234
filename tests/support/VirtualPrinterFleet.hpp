#pragma once

// Several virtual printers on 127.0.0.2 onwards, with one discovery responder that answers for all of them.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

namespace Prelix10::Testing {

struct VirtualPrinterFleet {
    static constexpr std::uint32_t kFirstAddress = 0x7F000002;  // 127.0.0.2

    std::vector<std::unique_ptr<VirtualPrinterEngine>> engines;
    std::vector<std::unique_ptr<VirtualPrinterServer>> servers;
    // None when the printers could not all be started.
    std::unique_ptr<VirtualPrinterDiscovery> responder;

    // The first printer's ports are free on its address; the others listen on the same port numbers on theirs
    // (a port that some other socket holds there makes it try again with fresh ports). Printer i reports the
    // MAC address 00:11:62:<macByte>:00:<i>.
    VirtualPrinterFleet(int count, std::uint8_t macByte) {
        const auto wanted = static_cast<std::size_t>(count);
        for (int attempt = 0; attempt < 20 && servers.size() < wanted; ++attempt) {
            servers.clear();
            engines.clear();
            try {
                for (int i = 0; i < count; ++i) {
                    engines.push_back(std::make_unique<VirtualPrinterEngine>());
                    const std::uint16_t data = servers.empty() ? 0 : servers.front()->dataPort();
                    const std::uint16_t status = servers.empty() ? 0 : servers.front()->statusPort();
                    servers.push_back(std::make_unique<VirtualPrinterServer>(
                        *engines.back(), data, status, kFirstAddress + static_cast<std::uint32_t>(i)));
                }
            } catch (const std::runtime_error&) {
                continue;
            }
        }
        if (servers.size() != wanted) return;
        std::vector<DiscoveryIdentity> identities;
        for (int i = 0; i < count; ++i) {
            DiscoveryIdentity identity;
            identity.macAddress = {0x00, 0x11, 0x62, macByte, 0x00, static_cast<std::uint8_t>(i)};
            identity.ipAddress = {127, 0, 0, static_cast<std::uint8_t>(2 + i)};
            identities.push_back(identity);
        }
        responder = std::make_unique<VirtualPrinterDiscovery>(identities);
    }
};

}  // namespace Prelix10::Testing
