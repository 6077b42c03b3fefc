#include "fs/KuVolumeProvider.h"

#include "fs/KuFileSystemManager.h"
#include "params/IParameterList.h"

std::shared_ptr<IKuVolumeProvider> KuGetVolumeProvider(const _KuString& path)
{
    std::shared_ptr<IKuVolumeProvider> provider;
    int32_t kind = 0;
    if (KuLookupVolume(path, provider, kind) != KU_S_OK || kind != kKuDeviceVolumeKind)
        return nullptr;
    return provider;
}

HRESULT KuGetDeviceNames(const _KuString& path, _KuString& name, _KuString& model)
{
    const std::shared_ptr<IKuVolumeProvider> provider = KuGetVolumeProvider(path);
    std::shared_ptr<IParameterList> info;
    if (!provider || provider->GetDeviceInfo(info) < 0 || !info) {
        name.clear();
        model.clear();
        return KU_E_FAIL;
    }
    if (const ParameterHandle found = info->FindParameter(u"NetName"))
        info->GetStringValue(found, name);
    if (const ParameterHandle found = info->FindParameter(u"NetModel"))
        info->GetStringValue(found, model);
    return KU_S_OK;
}
