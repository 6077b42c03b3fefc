// The camera settings a video channel was shot with (exposure, white
// balance, sensitivity, gamma, colour decision list), by key name. Parsers
// fill the map before the object is attached to its channel; readers never
// throw: a missing or mistyped value reads as zero and is reported on the
// standard error stream.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>

#include "ModelApi.h"

class KU_MODEL_API CameraMetadata
{
public:
    // Holds the one value "dummy" (int 0).
    CameraMetadata();
    explicit CameraMetadata(const std::map<std::string, boost::any>& values);
    virtual ~CameraMetadata();

    uint8_t GetUInt8(const std::string& key) const;
    uint16_t GetUInt16(const std::string& key) const;
    uint32_t GetUInt32(const std::string& key) const;
    std::pair<uint8_t, uint8_t> GetBytePair(const std::string& key) const;
    std::string GetString(const std::string& key) const;
    std::vector<float> GetFloatVector(const std::string& key) const;
    bool Has(const std::string& key) const { return values.count(key) != 0; }

    void SetUInt8(const std::string& key, uint8_t value) { values[key] = value; }
    void SetUInt16(const std::string& key, uint16_t value) { values[key] = value; }
    void SetUInt32(const std::string& key, uint32_t value) { values[key] = value; }
    void SetBytePair(const std::string& key, std::pair<uint8_t, uint8_t> value) { values[key] = value; }
    void SetString(const std::string& key, std::string value) { values[key] = std::move(value); }
    void SetFloatVector(const std::string& key, std::vector<float> value) { values[key] = std::move(value); }

    std::vector<float> GetASCCDL() const { return GetFloatVector("ASC_CDL"); }
    bool HasASCCDL() const { return Has("ASC_CDL"); }
    void SetASCCDL(std::vector<float> value) { SetFloatVector("ASC_CDL", std::move(value)); }

    uint32_t GetAutoExposureMode() const { return GetUInt32("AutoExposureMode"); }
    bool HasAutoExposureMode() const { return Has("AutoExposureMode"); }
    void SetAutoExposureMode(uint32_t value) { SetUInt32("AutoExposureMode", value); }

    uint8_t GetAutoWhiteBalanceMode() const { return GetUInt8("AutoWhiteBalanceMode"); }
    bool HasAutoWhiteBalanceMode() const { return Has("AutoWhiteBalanceMode"); }
    void SetAutoWhiteBalanceMode(uint8_t value) { SetUInt8("AutoWhiteBalanceMode", value); }

    std::string GetCameraAttributes() const { return GetString("CameraAttributes"); }
    bool HasCameraAttributes() const { return Has("CameraAttributes"); }
    void SetCameraAttributes(std::string value) { SetString("CameraAttributes", std::move(value)); }

    std::pair<uint8_t, uint8_t> GetCaptureGammaEquation() const { return GetBytePair("CaptureGammaEquation"); }
    bool HasCaptureGammaEquation() const { return Has("CaptureGammaEquation"); }
    void SetCaptureGammaEquation(std::pair<uint8_t, uint8_t> value) { SetBytePair("CaptureGammaEquation", value); }

    uint16_t GetExposureIndex() const { return GetUInt16("ExposureIndex"); }
    bool HasExposureIndex() const { return Has("ExposureIndex"); }
    void SetExposureIndex(uint16_t value) { SetUInt16("ExposureIndex", value); }

    uint8_t GetGammaForCDL() const { return GetUInt8("GammaForCDL"); }
    bool HasGammaForCDL() const { return Has("GammaForCDL"); }
    void SetGammaForCDL(uint8_t value) { SetUInt8("GammaForCDL", value); }

    uint16_t GetISOSensitivity() const { return GetUInt16("ISOSensitivity"); }
    bool HasISOSensitivity() const { return Has("ISOSensitivity"); }
    void SetISOSensitivity(uint16_t value) { SetUInt16("ISOSensitivity", value); }

    // A colour temperature.
    uint16_t GetWhiteBalance() const { return GetUInt16("WhiteBalance"); }
    bool HasWhiteBalance() const { return Has("WhiteBalance"); }
    void SetWhiteBalance(uint16_t value) { SetUInt16("WhiteBalance", value); }

    std::map<std::string, boost::any> values;

private:
    template <typename T>
    T Lookup(const std::string& key) const;
};
