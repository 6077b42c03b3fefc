#include "pipeline/providers/FrameProviderSettings.h"

#include <cmath>
#include <iostream>

#include "fs/KuFileOperations.h"
#include "pipeline/SettingsFolder.h"

namespace {

using boost::property_tree::ptree;

// One row per field, in file order.
template <typename Visit>
void ForEachField(FrameProviderSettings& s, Visit visit)
{
    visit("enable_indirect_decode_caching", s.enable_indirect_decode_caching);
    visit("enable_decoder_pool", s.enable_decoder_pool);
    visit("enable_integrated_AV_reads", s.enable_integrated_AV_reads);
    visit("enable_vt_decoder", s.enable_vt_decoder);
    visit("raw_decoder_mode", s.raw_decoder_mode);
    visit("enable_fast_previews", s.enable_fast_previews);
    visit("fast_previews_threshold", s.fast_previews_threshold);
    visit("log_init", s.log_init);
    visit("log_frame_requests", s.log_frame_requests);
    visit("log_for_sp_decodes", s.log_for_sp_decodes);
    visit("log_frame_prediction", s.log_frame_prediction);
    visit("log_decoder_selection", s.log_decoder_selection);
    visit("log_decode_behavior_min", s.log_decode_behavior_min);
    visit("log_decode_behavior", s.log_decode_behavior);
    visit("log_decode_behavior_ex", s.log_decode_behavior_ex);
    visit("log_worker_thread", s.log_worker_thread);
    visit("log_disk_reads", s.log_disk_reads);
    visit("log_stats", s.log_stats);
}

std::string Key(const char* name)
{
    return std::string("ipe_frame_provider.") + name;
}

// A threshold outside 0 to 100 frame durations (or not a number) keeps the
// default: the wait it sets must stay finite.
bool ThresholdUsable(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= 100.0;
}

} // namespace

void FrameProviderSettings::SetDefaults()
{
    *this = FrameProviderSettings();
}

bool FrameProviderSettings::Load(const std::string& path)
{
    ptree tree;
    if (!ReadSettingsTree(path, tree))
        return false;
    // A fresh record holds the default of every row as its fallback.
    const FrameProviderSettings defaults;
    FrameProviderSettings read;
    ForEachField(read, [&](const char* name, auto& field) {
        using T = std::decay_t<decltype(field)>;
        field = SettingValue<T>(tree, Key(name).c_str(), field);
    });
    if (!ThresholdUsable(read.fast_previews_threshold))
        read.fast_previews_threshold = defaults.fast_previews_threshold;
    *this = read;
    return true;
}

bool FrameProviderSettings::Save(const std::string& path) const
{
    ptree tree;
    FrameProviderSettings copy = *this;
    ForEachField(copy, [&](const char* name, auto& field) { tree.put(Key(name), field); });
    return WriteSettingsTree(path, tree);
}

bool FrameProviderSettings::PrintFile(const std::string& path)
{
    ptree tree;
    if (!ReadSettingsTree(path, tree)) {
        std::cout << "XML parsing failed for '" << path << "'" << std::endl;
        return false;
    }
    FrameProviderSettings read;
    // A missing or invalid key raises the tree's error to the caller.
    ForEachField(read, [&](const char* name, auto& field) {
        using T = std::decay_t<decltype(field)>;
        field = tree.get<T>(Key(name));
        const std::string label(name);
        if (label == "enable_fast_previews" || label == "fast_previews_threshold")
            std::cout << label;
        else
            std::cout << label << " = ";
        if (std::is_same<T, bool>::value)
            std::cout << (field ? 1 : 0) << std::endl;
        else
            std::cout << field << std::endl;
    });
    return true;
}

std::wostream& operator<<(std::wostream& out, const FrameProviderSettings& settings)
{
    FrameProviderSettings copy = settings;
    ForEachField(copy, [&](const char* name, auto& field) {
        using T = std::decay_t<decltype(field)>;
        out << name << L" = ";
        if (std::is_same<T, bool>::value)
            out << (field ? 1 : 0);
        else
            out << field;
        out << L"\n";
    });
    return out;
}

FrameProviderSettings LoadFrameProviderSettings()
{
    FrameProviderSettings settings;
    const _KuString path = SettingsFilePath(u"ipe_fp_config.xml");
    if (path.empty() || !KuFileExists(path) || !settings.Load(SettingsNarrowPath(path)))
        settings.SetDefaults();
    return settings;
}
