#include <simcard/SimPciBus.h>

#include <platform/FileVersion.h>

#include <cstdio>

#include <dlfcn.h>

namespace simcard {

namespace {
using DriverEntryFn = kf::NTSTATUS (*)(kf::DriverObject*, const char*);
constexpr const char* kRegistryPath = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\kvbcard";
} // namespace

SimPciBus::SimPciBus(std::string driverModule) : m_module(std::move(driverModule)) {}

SimPciBus::~SimPciBus()
{
    for (size_t i = 0; i < m_slots.size(); ++i)
        removeCard(static_cast<int>(i), false);
    m_slots.clear();
    if (m_driverObject.framework) {
        m_driverObject.framework->unload();
        // Device objects are deleted on a framework thread; their contexts'
        // code lives in the module, so the module stays loaded while any
        // of them may still exist (files the tests keep open).
        kf::waitForDeletedDevices();
        delete m_driverObject.framework;
        m_driverObject.framework = nullptr;
    }
}

kf::NTSTATUS SimPciBus::load()
{
    if (m_driverObject.framework)
        return kf::STATUS_SUCCESS;
    if (!m_library.isLoaded() && !m_library.load(m_module)) {
        std::fprintf(stderr, "sim bus: cannot load %s: %s\n", m_module.c_str(), m_library.lastError().c_str());
        return kf::STATUS_UNSUCCESSFUL;
    }
    // Like a driver with devices, the module stays loaded for the life of
    // the process: device objects may outlive the bus while files are open.
    dlopen(m_module.c_str(), RTLD_NOW | RTLD_NODELETE);
    auto entry = m_library.function<DriverEntryFn>("DriverEntry");
    if (!entry)
        return kf::STATUS_UNSUCCESSFUL;
    // The driver file's version, as the installed driver would carry it.
    platform::RegisterFileVersion(platform::GetSystemDirectory() + "\\drivers\\kvbcard.sys", 0x00010021,
                                  0x00010008);
    return entry(&m_driverObject, kRegistryPath);
}

kf::DeviceProperties SimPciBus::propertiesFor(const SimCard& card, int slot)
{
    char id[96];
    std::snprintf(id, sizeof id, "PCI\\VEN_1D3C&DEV_%04X&SUBSYS_%04X1D3C&REV_01", card.deviceId(), card.deviceId());
    kf::DeviceProperties p;
    p.hardwareId = id;
    p.busNumber = 1;
    p.legacyBusType = 5;
    p.address = static_cast<uint32_t>(slot) << 16;
    p.hasUiNumber = true;
    p.uiNumber = static_cast<uint32_t>(slot);
    char instance[16];
    std::snprintf(instance, sizeof instance, "4&1d3c&0&%02x", slot);
    p.instanceId = instance;
    return p;
}

int SimPciBus::addCard(std::shared_ptr<SimCard> card, kf::NTSTATUS* status)
{
    return addCard(card, propertiesFor(*card, static_cast<int>(m_slots.size())), status);
}

int SimPciBus::addCard(std::shared_ptr<SimCard> card, const kf::DeviceProperties& properties, kf::NTSTATUS* status)
{
    kf::NTSTATUS s = load();
    std::shared_ptr<kf::Device> device;
    if (kf::NT_SUCCESS(s)) {
        std::vector<kf::ResourceDescriptor> resources{
            {kf::ResourceType::Interrupt, 16, 1},
            {kf::ResourceType::Memory, 0xF0000000ull, card->registerWindowLength()},
        };
        s = m_driverObject.framework->addCard(properties, card.get(), resources, &device);
    }
    if (status)
        *status = s;
    if (!kf::NT_SUCCESS(s))
        return -1;
    m_slots.push_back({std::move(card), std::move(device)});
    return static_cast<int>(m_slots.size()) - 1;
}

void SimPciBus::removeCard(int slot, bool surprise)
{
    if (slot < 0 || slot >= static_cast<int>(m_slots.size()) || !m_slots[slot].device)
        return;
    m_driverObject.framework->removeCard(m_slots[slot].device, surprise);
    m_slots[slot].device.reset();
}

std::shared_ptr<kf::Device> SimPciBus::device(int slot) const
{
    return slot >= 0 && slot < static_cast<int>(m_slots.size()) ? m_slots[slot].device : nullptr;
}

std::shared_ptr<SimCard> SimPciBus::card(int slot) const
{
    return slot >= 0 && slot < static_cast<int>(m_slots.size()) ? m_slots[slot].card : nullptr;
}

} // namespace simcard
