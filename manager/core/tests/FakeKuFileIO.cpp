// A stand-in module with the two entry points the manager binds by name.
class IKuFileIo {
public:
    virtual ~IKuFileIo() = default;
};

extern "C" __attribute__((visibility("default"))) int GetFileIOInstance(IKuFileIo **out)
{
    if (!out)
        return -1;
    *out = new IKuFileIo;
    return 0;
}

extern "C" __attribute__((visibility("default"))) int ReleaseFileIOInstance(IKuFileIo *io)
{
    if (!io)
        return -1;
    delete io;
    return 0;
}
