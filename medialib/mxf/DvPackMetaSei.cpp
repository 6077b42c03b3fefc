#include "mxf/DvPackMetaSei.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "model/BitstreamReader.h"

namespace {

const uint8_t kIdentifier[20] = {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9, 0x8C, 0xD6,
                                 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66, 'M',  'D',  'P',  'M'};

uint32_t SeiValue(BitstreamReader& r)
{
    uint32_t value = 0;
    for (;;) {
        const uint32_t byte = r.GetBits(8);
        value += byte;
        if (byte != 0xFF)
            return value;
        if (value > (1u << 24))
            throw kBitstreamTooManyBits;
    }
}

struct ZeroDenominator
{
};

float Ratio(BitstreamReader& r, bool unknownAllowed = false, bool* unknown = nullptr)
{
    const uint32_t numerator = r.GetBits(16);
    const uint32_t denominator = r.GetBits(16);
    if (unknownAllowed && numerator == 0xFFFF) {
        *unknown = true;
        return 0.0f;
    }
    if (denominator == 0)
        throw ZeroDenominator();
    return float(numerator) / float(denominator);
}

uint32_t TensUnits(BitstreamReader& r, uint32_t tensBits)
{
    const uint32_t tens = r.GetBits(tensBits);
    return tens * 10 + r.GetBits(4);
}

void ReadEntry(DvPackMetaRecord& m, uint8_t tag, BitstreamReader& r)
{
    switch (tag) {
    case 0x13:
        m.hasTimecode = 1;
        r.GetBits(1), m.dropFrame = r.GetBits(1), m.tcFrames = TensUnits(r, 2);
        r.GetBits(1), m.tcSeconds = TensUnits(r, 3);
        r.GetBits(1), m.tcMinutes = TensUnits(r, 3);
        r.GetBits(2), m.tcHours = TensUnits(r, 2);
        return;
    case 0x18:
        m.hasRecordingDate = 1;
        r.GetBits(1), m.daylightSaving = r.GetBits(1), m.timeZoneSign = r.GetBits(1);
        m.timeZoneHours = r.GetBits(4), m.halfHour = r.GetBits(1);
        m.year = r.GetBits(16), m.month = r.GetBits(8);
        return;
    case 0x19:
        if (!m.hasRecordingDate)
            break;
        m.day = r.GetBits(8), m.hour = r.GetBits(8), m.minute = r.GetBits(8), m.second = r.GetBits(8);
        return;
    case 0x70:
        m.hasCamera1 = 1;
        r.GetBits(2), m.iris = r.GetBits(6), m.aeMode = r.GetBits(4), m.agc = r.GetBits(4);
        m.whiteBalanceMode = r.GetBits(3), m.whiteBalance = r.GetBits(5), m.focusMode = r.GetBits(1), m.focus = r.GetBits(7);
        return;
    case 0x71:
        m.hasCamera2 = 1;
        r.GetBits(2), m.vpd = r.GetBits(1), m.verticalPanningSpeed = r.GetBits(5);
        m.imageStabiliser = r.GetBits(1), m.hpd = r.GetBits(1), m.horizontalPanningSpeed = r.GetBits(6);
        m.focalLength = r.GetBits(8);
        m.electricZoom = r.GetBits(1), m.zoomUnits = r.GetBits(3), m.zoomTenths = r.GetBits(4);
        return;
    case 0x73:
        m.hasLens = 1;
        m.lensFocusMode = r.GetBits(1), m.lensFocus = r.GetBits(7), m.lensIris = r.GetBits(8), m.lensZoom = r.GetBits(8);
        r.GetBits(2), m.extender = r.GetBits(4), m.irisControl = r.GetBits(2);
        return;
    case 0x74:
        m.hasGain = 1;
        m.gainMode = r.GetBits(1), m.masterGain = r.GetBits(7), m.rGain = r.GetBits(8), m.bGain = r.GetBits(8);
        m.ndFilter = r.GetBits(4), m.ccFilter = r.GetBits(4);
        return;
    case 0x7F: {
        m.hasShutter = 1;
        r.GetBits(16);
        const uint32_t low = r.GetBits(8);
        r.GetBits(1);
        m.shutter = (r.GetBits(7) << 8) | low;
        return;
    }
    case 0xA0: m.hasExposureTime = 1, m.exposureTime = Ratio(r); return;
    case 0xA1: m.hasFNumber = 1, m.fNumber = Ratio(r); return;
    case 0xA3: {
        bool unknown = false;
        m.hasBrightness = 1;
        m.brightness = Ratio(r, true, &unknown);
        return;
    }
    case 0xA4: m.hasExposureBias = 1, m.exposureBias = Ratio(r); return;
    case 0xA5: m.hasMaxAperture = 1, m.maxAperture = Ratio(r); return;
    case 0xA2: m.hasExposureProgram = 1, m.exposureProgram = r.GetBits(16), r.GetBits(16); return;
    case 0xA6: m.hasFlash = 1, m.flash = r.GetBits(16), r.GetBits(16); return;
    case 0xA7: m.hasCustomRendered = 1, m.customRendered = r.GetBits(16), r.GetBits(16); return;
    case 0xA8: m.hasWhiteBalanceExif = 1, m.whiteBalanceExif = r.GetBits(16), r.GetBits(16); return;
    case 0xA9: m.hasFocalLength35 = 1, m.focalLength35 = r.GetBits(16), r.GetBits(16); return;
    case 0xAA: m.hasSceneCaptureType = 1, m.sceneCaptureType = r.GetBits(16), r.GetBits(16); return;
    case 0xB0:
        m.hasGpsVersion = 1;
        for (uint32_t& v : m.gpsVersion)
            v = r.GetBits(8);
        return;
    case 0xB1: m.hasLatitude = 1, m.latitudeRef = uint8_t(r.GetBits(8)), r.GetBits(24); return;
    case 0xB5: m.hasLongitude = 1, m.longitudeRef = uint8_t(r.GetBits(8)), r.GetBits(24); return;
    case 0xB9: m.hasAltitude = 1, m.altitudeRef = uint8_t(r.GetBits(8)), r.GetBits(24); return;
    case 0xBE: m.hasGpsStatus = 1, m.gpsStatus = uint8_t(r.GetBits(8)), r.GetBits(24); return;
    case 0xBF: m.hasMeasureMode = 1, m.measureMode = uint8_t(r.GetBits(8)), r.GetBits(24); return;
    case 0xC1: m.hasSpeed = 1, m.speedRef = uint8_t(r.GetBits(8)), r.GetBits(24); return;
    case 0xC3: m.hasTrack = 1, m.trackRef = uint8_t(r.GetBits(8)), r.GetBits(24); return;
    case 0xC5: m.hasImageDirection = 1, m.imageDirectionRef = uint8_t(r.GetBits(8)), r.GetBits(24); return;
    case 0xB2: case 0xB3: case 0xB4:
        if (!m.hasLatitude)
            break;
        m.latitude[tag - 0xB2] = Ratio(r);
        return;
    case 0xB6: case 0xB7: case 0xB8:
        if (!m.hasLongitude)
            break;
        m.longitude[tag - 0xB6] = Ratio(r);
        return;
    case 0xBA: m.altitude = Ratio(r); return;
    case 0xBB: m.hasGpsTime = 1, m.gpsTime[0] = Ratio(r); return;
    case 0xBC: m.gpsTime[1] = Ratio(r); return;
    case 0xBD: m.gpsTime[2] = Ratio(r); return;
    case 0xC0: m.hasDop = 1, m.dop = Ratio(r); return;
    case 0xC2: m.speed = Ratio(r); return;
    case 0xC4: m.track = Ratio(r); return;
    case 0xC6: m.imageDirection = Ratio(r); return;
    case 0xC7: case 0xC8:
        m.hasMapDatum = 1;
        for (int i = 0; i < 4; ++i)
            m.mapDatum[(tag - 0xC7) * 4 + i] = char(r.GetBits(8));
        return;
    case 0xE0: m.hasMakerModel = 1, m.makerCode = r.GetBits(16), m.modelCode = r.GetBits(16); return;
    default:
        if (tag >= 0xE1 && tag <= 0xEF) {
            m.hasModelName = 1;
            m.modelName[tag - 0xE1] = r.GetBits(32);
            return;
        }
        break;
    }
    r.GetBits(32); // skipped
}

} // namespace

bool ParseDvPackMetaSei(uint32_t wantedType, DvPackMetaRecord& record, BitstreamReader& reader)
{
    std::memset(&record, 0, sizeof record);
    std::vector<uint8_t> payload;
    uint32_t size = 0;
    try {
        const uint32_t type = SeiValue(reader);
        size = SeiValue(reader);
        if (type != wantedType || type != 5 || size <= 20)
            return false;
        // The payload as bytes, never more than the unit holds.
        payload.assign(std::min<uint64_t>(size, reader.BitsLeft() / 8) + 1, 0);
        for (size_t i = 0; i + 1 < payload.size(); ++i)
            payload[i] = uint8_t(reader.GetBits(8));
    } catch (BitstreamErr_t) {
        return false;
    }
    if (payload.size() < 21 || std::memcmp(payload.data(), kIdentifier, sizeof kIdentifier) != 0)
        return false;
    BitstreamReader body(payload.data() + 20, payload.size() - 21, false);
    try {
        record.entryCount = body.GetBits(8);
        for (uint32_t i = 0; i < record.entryCount; ++i)
            ReadEntry(record, uint8_t(body.GetBits(8)), body);
    } catch (BitstreamErr_t) {
        // A cut list keeps what was read.
    } catch (ZeroDenominator) {
        std::memset(&record, 0, sizeof record);
        return false;
    }
    return true;
}
