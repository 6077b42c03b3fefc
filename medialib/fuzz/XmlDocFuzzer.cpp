// XML documents of any bytes, loaded as files: a refused file gives no
// document; a loaded one answers selections and reads its maps.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Utf8Text.h"
#include "fileio/KuResultCodes.h"
#include "xml/KuXML.h"
#include "xml/PropertyMapListXml.h"
#include "xml/PropertyMapXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/kuxmlfuzzXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    if (size && write(fd, data, size) != ssize_t(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    KuXmlRef<KuXMLDocument> doc;
    const HRESULT hr = KuXMLDocument::Open(FromUtf8(path).c_str(), doc.out());
    if ((hr == KU_S_OK) != bool(doc))
        std::abort();
    if (doc) {
        KuXmlRef<KuXMLElement> root(doc->GetDocumentElement());
        KuPropertyMap map;
        ExchangePropertyMapXml(root.get(), doc.get(), &map, u"*", -1);
        std::vector<KuPropertyMap> maps;
        ReadPropertyMapListFromXMLElement(root.get(), maps);
    }
    unlink(path);
    return 0;
}
