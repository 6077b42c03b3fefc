#include "CameraMetadata.h"

#include <iostream>
#include <stdexcept>

CameraMetadata::CameraMetadata()
{
    values["dummy"] = 0;
}

CameraMetadata::CameraMetadata(const std::map<std::string, boost::any>& initial) : values(initial) {}

CameraMetadata::~CameraMetadata() = default;

template <typename T>
T CameraMetadata::Lookup(const std::string& key) const
{
    try {
        const auto it = values.find(key);
        if (it == values.end())
            throw std::out_of_range("invalid map<K, T> key");
        return boost::any_cast<T>(it->second);
    } catch (const std::out_of_range& e) {
        std::cerr << key << " out_of_range = " << e.what() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << key << " ex = " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "unkown error" << std::endl;
    }
    return T();
}

uint8_t CameraMetadata::GetUInt8(const std::string& key) const { return Lookup<uint8_t>(key); }
uint16_t CameraMetadata::GetUInt16(const std::string& key) const { return Lookup<uint16_t>(key); }
uint32_t CameraMetadata::GetUInt32(const std::string& key) const { return Lookup<uint32_t>(key); }

std::pair<uint8_t, uint8_t> CameraMetadata::GetBytePair(const std::string& key) const
{
    return Lookup<std::pair<uint8_t, uint8_t>>(key);
}

std::string CameraMetadata::GetString(const std::string& key) const { return Lookup<std::string>(key); }
std::vector<float> CameraMetadata::GetFloatVector(const std::string& key) const { return Lookup<std::vector<float>>(key); }
