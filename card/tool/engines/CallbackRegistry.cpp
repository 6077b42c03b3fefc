#include "CallbackRegistry.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_lock;
std::map<uint32_t, CThreadBase*> g_engines;
uint32_t g_next = 1;

} // namespace

uint32_t CallbackRegistry::Add(CThreadBase* engine)
{
    std::lock_guard<std::mutex> lock(g_lock);
    uint32_t id = g_next++;
    if (id == 0)
        id = g_next++;
    g_engines[id] = engine;
    return id;
}

void CallbackRegistry::Remove(uint32_t id)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_engines.erase(id);
}

bool CallbackRegistry::Post(uint32_t id, int index, uint32_t bits)
{
    std::lock_guard<std::mutex> lock(g_lock);
    const auto it = g_engines.find(id);
    if (it == g_engines.end())
        return false;
    it->second->PostEvent(index, bits);
    return true;
}

bool CallbackRegistry::Visit(uint32_t id, void (*visit)(CThreadBase* engine, uint32_t value), uint32_t value)
{
    std::lock_guard<std::mutex> lock(g_lock);
    const auto it = g_engines.find(id);
    if (it == g_engines.end() || !visit)
        return false;
    visit(it->second, value);
    return true;
}

void OnFrameRequest(uint32_t id)
{
    CallbackRegistry::Post(id, 1, CThreadBase::kWork);
}

void OnFrameToMain(uint32_t id)
{
    CallbackRegistry::Post(id, 0, CThreadBase::kWork);
}

void OnTxDone(uint32_t) {}
