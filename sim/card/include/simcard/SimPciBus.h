// Simulated PCI bus: loads the card driver module by name, calls its entry
// point and adds or removes simulated cards, which the framework stand-in
// then brings up (device add, hardware preparation, D0) or takes down.
#pragma once

#include <platform/SharedLibrary.h>
#include <platform/kernel/KernelFramework.h>
#include <simcard/SimCard.h>

#include <memory>
#include <string>
#include <vector>

namespace simcard {

class SimPciBus
{
public:
    explicit SimPciBus(std::string driverModule = "libkvbcard.so");
    ~SimPciBus();

    // Loads the module and runs its entry point; the entry point's status.
    kf::NTSTATUS load();
    // The properties a card on this bus reports (hardware id from its
    // device id, bus 1, device = slot).
    static kf::DeviceProperties propertiesFor(const SimCard& card, int slot);
    // Adds a card; its slot, or -1 (status says why).
    int addCard(std::shared_ptr<SimCard> card, kf::NTSTATUS* status = nullptr);
    int addCard(std::shared_ptr<SimCard> card, const kf::DeviceProperties& properties,
                kf::NTSTATUS* status = nullptr);
    void removeCard(int slot, bool surprise);
    std::shared_ptr<kf::Device> device(int slot) const;
    std::shared_ptr<SimCard> card(int slot) const;

private:
    struct Slot
    {
        std::shared_ptr<SimCard> card;
        std::shared_ptr<kf::Device> device;
    };
    std::string m_module;
    platform::SharedLibrary m_library;
    kf::DriverObject m_driverObject;
    std::vector<Slot> m_slots;
};

} // namespace simcard
