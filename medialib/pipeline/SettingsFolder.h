// Where the decoding pipeline's settings files lie (the user's local
// application data folder, then Kuvo/FileIO/1.0/, created when missing)
// and the reading of their values: a missing file gives the defaults, and
// nothing writes them back.
#pragma once

#include <string>

#include <boost/property_tree/ptree.hpp>

#include "fileio/_KuString.h"

// The path of a settings file in the folder; empty when the folder cannot
// be made.
_KuString SettingsFilePath(const char16_t* fileName);
// The path as UTF-8 for the XML reader.
std::string SettingsNarrowPath(const _KuString& path);
// Parses an XML file; false when it cannot be opened or is not well-formed.
bool ReadSettingsTree(const std::string& path, boost::property_tree::ptree& tree);
// Writes a tree as XML, one tab per level, encoding "utf-8".
bool WriteSettingsTree(const std::string& path, const boost::property_tree::ptree& tree);

// A key's value when present and valid (white space around it allowed;
// booleans as 0/1 or true/false), else the fallback.
template <typename T>
T SettingValue(const boost::property_tree::ptree& tree, const char* key, T fallback)
{
    return tree.get<T>(key, fallback);
}
