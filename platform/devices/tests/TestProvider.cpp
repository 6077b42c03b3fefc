// A provider loaded by name, as the device layer loads simulated devices.
#include <platform/DeviceProvider.h>

namespace {

struct NullDevice : platform::DeviceInterface
{
    DWORD open(const std::string&, std::shared_ptr<platform::DeviceFile>&) override
    {
        return platform::ERROR_ACCESS_DENIED;
    }
};

} // namespace

extern "C" DWORD KuvoDeviceProviderAttach()
{
    const GUID cls = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
    return platform::AddDeviceInterface(cls, "\\\\?\\loaded#provider", std::make_shared<NullDevice>());
}
