#include "CQtx60Flow.h"
#include "CKvbIfDevice.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace KvbIf {

namespace {

int LowestBit(uint8_t bits)
{
    for (int n = 0; n < 8; ++n)
        if (bits & (1u << n))
            return n;
    return 0;
}

uint8_t SourceByte(const ResourceRecord& r)
{
    const int n = LowestBit(r.portNumber);
    switch (r.resourceType) {
    case kResourceSdi: return static_cast<uint8_t>(0x10 + n);
    case kResourceCodec: return static_cast<uint8_t>(0x20 + n);
    case kResourceData: return static_cast<uint8_t>(0x30 + n);
    default: return 0;
    }
}

} // namespace

uint32_t CQtx60Flow::Clear()
{
    m_chain.clear();
    return 0;
}

uint32_t CQtx60Flow::PushSrcFront(boost::shared_ptr<IQtx60RscBase> resource)
{
    if (!resource)
        return kLibBadArgument;
    if (!m_chain.empty() && resource->CanConnect(m_chain.front()) != 0)
        return kLibBadArgument;
    m_chain.push_front(resource);
    return 0;
}

uint32_t CQtx60Flow::PushSrcBack(boost::shared_ptr<IQtx60RscBase> resource)
{
    if (!resource)
        return kLibBadArgument;
    if (!m_chain.empty()) {
        if (m_chain.back()->CanConnect(resource) != 0)
            return kLibBadArgument;
        m_closed = false;
    }
    m_chain.push_back(resource);
    return 0;
}

uint32_t CQtx60Flow::Close()
{
    if (m_chain.empty())
        return kLibBadArgument;
    const int mode = m_chain.back()->GetMode();
    if (mode != 2 && mode != 4 && mode != 0x10)
        return kLibBadArgument;
    m_closed = true;
    return 0;
}

uint32_t CQtx60Flow::Apply(int, int)
{
    if (m_chain.empty())
        return kLibBadArgument;
    uint8_t path[32] = {};
    uint32_t mask = 0;
    ResourceRecord fed{};
    m_chain[0]->GetResourceInfo(&fed);
    for (size_t i = 1; i < m_chain.size(); ++i) {
        ResourceRecord source{};
        m_chain[i]->GetResourceInfo(&source);
        const int n = LowestBit(fed.portNumber);
        if (fed.resourceType == kResourceSdi) {
            if (n <= 3) {
                mask |= 1u << n;
                path[8 + n] = SourceByte(source);
            }
        } else if (fed.resourceType == kResourceCodec) {
            if (n <= 3) {
                mask |= 0x10u << n;
                path[12 + n] = SourceByte(source);
            }
        } else {
            return kLibBadArgument;
        }
        fed = source;
    }
    if (m_closed) {
        ResourceRecord last{};
        m_chain.back()->GetResourceInfo(&last);
        const int n = LowestBit(last.portNumber);
        if (last.resourceType == kResourceSdi && n <= 3) {
            mask |= 1u << n;
            path[8 + n] = 0x0F;
        } else if (last.resourceType == kResourceCodec && n <= 3) {
            mask |= 0x10u << n;
            path[12 + n] = 0x0F;
        }
        m_closed = false;
    }
    std::memcpy(path + 4, &mask, 4);
    auto* device = dynamic_cast<CKvbIfDeviceVmx214*>(m_chain[0].get());
    if (!device)
        return 0;
    const uint32_t result = device->SelectPath(path, -1, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return result;
}

} // namespace KvbIf

boost::shared_ptr<KvbIf::IQtx60Flow> CreateQtx60Flow()
{
    return boost::shared_ptr<KvbIf::IQtx60Flow>(new KvbIf::CQtx60Flow());
}
