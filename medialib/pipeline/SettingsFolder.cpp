#include "pipeline/SettingsFolder.h"

#include <boost/property_tree/xml_parser.hpp>

#include "core/Utf8Text.h"
#include "fs/ExecutableFolder.h"
#include "fs/KuApplicationFolder.h"

_KuString SettingsFilePath(const char16_t* fileName)
{
    _KuString folder;
    if (KuGetApplicationFolder(folder, kKnownLocalAppData, u"FileIO", true, true, 1, 0) < 0 || folder.empty())
        return _KuString();
    return folder + fileName;
}

std::string SettingsNarrowPath(const _KuString& path)
{
    return ToUtf8(path);
}

bool ReadSettingsTree(const std::string& path, boost::property_tree::ptree& tree)
{
    try {
        boost::property_tree::read_xml(path, tree);
        return true;
    } catch (const boost::property_tree::ptree_error&) {
        return false;
    }
}

bool WriteSettingsTree(const std::string& path, const boost::property_tree::ptree& tree)
{
    try {
        boost::property_tree::write_xml(path, tree, std::locale(),
                                        boost::property_tree::xml_writer_make_settings<std::string>('\t', 1, "utf-8"));
        return true;
    } catch (const boost::property_tree::ptree_error&) {
        return false;
    }
}
