// The controller's settings object. Only the values the panel front reads
// live here so far; loading and saving Setting.xml come with the settings
// model.
#pragma once

class SettingData
{
public:
    // The process-wide settings object, null while there is none.
    static SettingData* instance();

    // Makes this object the process-wide one (for as long as it lives).
    SettingData();
    ~SettingData();
    SettingData(const SettingData&) = delete;
    SettingData& operator=(const SettingData&) = delete;

    // Jog curve of the panel: impulse (true, the default) or plain.
    bool m_bImpulseJog = true;
    // True while the controller's UI is in its settings mode.
    bool m_bSettingsMode = false;
};
