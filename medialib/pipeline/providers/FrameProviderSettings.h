// The switches of the frame providers, read from ipe_fp_config.xml when a
// video stream starts its provider; the provider keeps its own copy.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

struct FrameProviderSettings
{
    bool enable_indirect_decode_caching = false;
    bool enable_decoder_pool = true;
    bool enable_integrated_AV_reads = true;
    // Kept; nothing consults it.
    bool enable_vt_decoder = false;
    int32_t raw_decoder_mode = 512;
    bool enable_fast_previews = false;
    double fast_previews_threshold = 0.9;
    bool log_init = false;
    bool log_frame_requests = false;
    bool log_for_sp_decodes = false;
    bool log_frame_prediction = false;
    bool log_decoder_selection = false;
    bool log_decode_behavior_min = false;
    bool log_decode_behavior = false;
    bool log_decode_behavior_ex = false;
    bool log_worker_thread = false;
    bool log_disk_reads = false;
    bool log_stats = false;

    void SetDefaults();
    // False (record unchanged) when the file cannot be opened or parsed;
    // otherwise every key is read, a missing or invalid one taking its
    // default.
    bool Load(const std::string& path);
    bool Save(const std::string& path) const;
    // Prints the file's values, one line each; false with "XML parsing
    // failed for '<path>'" when it cannot be parsed.
    static bool PrintFile(const std::string& path);
};

std::wostream& operator<<(std::wostream& out, const FrameProviderSettings& settings);

// The record a provider starts with: the file in the settings folder when
// it loads, else the defaults.
FrameProviderSettings LoadFrameProviderSettings();
