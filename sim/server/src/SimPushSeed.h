#pragma once
// The clips and record trains a simulated server starts with (program
// options and tests): plain clips with ids 111A, 112A, ... and record
// trains with file numbers 1, 2, ... . The push side announces them to the
// manager only through the file list the manager reads at the start.

#include <cstdint>
#include <string>
#include <vector>

#include "SimServerModel.h"

// Clip ids have a middle digit of 1 to 9 and a letter A to F: 5400 of them.
constexpr int kSimSeedMaxClips = 5400;
// The clip id of the n-th seeded clip (0-based): 111A, 112A, ... 999A,
// 010A ... 109A, then the same with B and so on.
std::string SimSeedClipId(int n);
// The file id of the n-th seeded clip (record trains take 1 ... 999).
uint16_t SimSeedClipFileId(int n);

// count clips and recordTrains record trains; clip names carry the
// server's serial so that two servers' lists differ.
std::vector<SimClip> SimSeedEntries(int clips, int recordTrains, uint32_t serial);
