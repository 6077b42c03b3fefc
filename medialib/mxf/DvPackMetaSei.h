// Camera data that H.264 streams from cameras carry as an unregistered
// user-data SEI message of modified DV packs: date and time with zone,
// timecode, exposure, gain, lens, white balance, GPS, maker and model.
#pragma once

#include <cstdint>

class BitstreamReader;

struct DvPackMetaRecord
{
    uint32_t entryCount;

    uint32_t hasTimecode, dropFrame, tcHours, tcMinutes, tcSeconds, tcFrames;

    uint32_t hasRecordingDate, daylightSaving, timeZoneSign, timeZoneHours, halfHour;
    uint32_t year, month, day, hour, minute, second; // BCD as stored

    uint32_t hasCamera1, iris, aeMode, agc, whiteBalanceMode, whiteBalance, focusMode, focus;
    uint32_t hasCamera2, vpd, verticalPanningSpeed, imageStabiliser, hpd, horizontalPanningSpeed, focalLength,
        electricZoom, zoomUnits, zoomTenths;
    uint32_t hasLens, lensFocusMode, lensFocus, lensIris, lensZoom, extender, irisControl;
    uint32_t hasGain, gainMode, masterGain, rGain, bGain, ndFilter, ccFilter;
    uint32_t hasShutter, shutter;

    uint32_t hasExposureTime; float exposureTime;
    uint32_t hasFNumber; float fNumber;
    uint32_t hasExposureProgram, exposureProgram;
    uint32_t hasBrightness; float brightness;
    uint32_t hasExposureBias; float exposureBias;
    uint32_t hasMaxAperture; float maxAperture;
    uint32_t hasFlash, flash;
    uint32_t hasCustomRendered, customRendered;
    uint32_t hasWhiteBalanceExif, whiteBalanceExif;
    uint32_t hasFocalLength35, focalLength35;
    uint32_t hasSceneCaptureType, sceneCaptureType;

    uint32_t hasGpsVersion, gpsVersion[4];
    uint32_t hasLatitude; uint8_t latitudeRef; float latitude[3];
    uint32_t hasLongitude; uint8_t longitudeRef; float longitude[3];
    uint32_t hasAltitude; uint8_t altitudeRef; float altitude;
    uint32_t hasGpsTime; float gpsTime[3];
    uint32_t hasGpsStatus; uint8_t gpsStatus;
    uint32_t hasMeasureMode; uint8_t measureMode;
    uint32_t hasDop; float dop;
    uint32_t hasSpeed; uint8_t speedRef; float speed;
    uint32_t hasTrack; uint8_t trackRef; float track;
    uint32_t hasImageDirection; uint8_t imageDirectionRef; float imageDirection;
    uint32_t hasMapDatum; char mapDatum[8];
    uint32_t hasMakerModel, makerCode, modelCode;
    uint32_t hasModelName, modelName[15];
};

// Reads the first SEI message at the reader: true when it is of the wanted
// type, longer than 20 bytes and carries the packs' identifier and
// signature. A cut entry list keeps the entries read; a ratio with a zero
// denominator answers false with the record cleared.
bool ParseDvPackMetaSei(uint32_t wantedType, DvPackMetaRecord& record, BitstreamReader& reader);
