#include "fs/KuApplicationFolder.h"

#include "fs/ExecutableFolder.h"
#include "fs/KuFileOperations.h"
#include "fs/KuPath.h"

HRESULT KuGetApplicationFolder(_KuString& path, uint32_t folderType, const char16_t* subPath, bool create,
                               bool addVersion, int32_t major, int32_t minor)
{
    const HRESULT found = KuGetKnownFolder(path, folderType);
    if (found < 0 || !subPath)
        return found;
    if (KuIsApplicationFolderType(folderType))
        path += u"Kuvo" + _KuString(1, kKuPreferredSeparator);
    path += subPath;
    path += kKuPreferredSeparator;
    if (addVersion) {
        _KuString version;
        version.Format(u"%d.%d%ls", major, minor, u"/");
        path += version;
    }
    if (create)
        return KuCreateFolder(path);
    return found;
}

HRESULT KuMakeUserFolderPath(_KuString& path, uint32_t folderType, const char16_t* subPath, bool create,
                             bool addVersion, int32_t major, int32_t minor)
{
    return KuGetApplicationFolder(path, folderType, subPath, create, addVersion, major, minor);
}
