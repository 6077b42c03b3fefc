#include "SettingData.h"

#include <atomic>

namespace {
std::atomic<SettingData*> g_settings{nullptr};
}

SettingData* SettingData::instance()
{
    return g_settings.load();
}

SettingData::SettingData()
{
    g_settings.store(this);
}

SettingData::~SettingData()
{
    SettingData* self = this;
    g_settings.compare_exchange_strong(self, nullptr);
}
