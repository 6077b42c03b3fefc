// A chain of resources of one card through which a signal passes, sink
// first; applied as one path record.
#pragma once

#include <KvbIf.h>

#include <deque>

namespace KvbIf {

class CQtx60Flow : public IQtx60Flow
{
public:
    CQtx60Flow() = default;
    ~CQtx60Flow() = default;

    uint32_t Clear() override;
    uint32_t PushSrcFront(boost::shared_ptr<IQtx60RscBase> resource) override;
    uint32_t PushSrcBack(boost::shared_ptr<IQtx60RscBase> resource) override;
    uint32_t Close() override;
    uint32_t Apply(int, int) override;

    bool Closed() const { return m_closed; }
    size_t Length() const { return m_chain.size(); }

private:
    std::deque<boost::shared_ptr<IQtx60RscBase>> m_chain;
    bool m_closed = false;
};

} // namespace KvbIf
