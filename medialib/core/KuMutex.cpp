#include "core/KuMutex.h"

KuMutex::KuMutex(const char* name) : m_mutex(std::make_unique<std::mutex>()), m_name(name) {}

KuMutex::~KuMutex() = default;
