// The frames of the card inputs on their way to the viewers.
#include "MainController.h"

#include <QMutexLocker>

#include "CapturedImageDesc.h"
#include "DisplayMng.h"
#include "SettingData.h"
#include "TimecodeLabel.h"
#include "UIBrowser.h"

void MainController::frameReceived(int index, int width, int height, const unsigned char *pixels, int timecode,
                                   int userBits, int kind)
{
    if (!m_pSetting || !m_pBrowser)
        return;
    {
        QMutexLocker lock(&m_pSetting->m_mutex);
        if (!m_pSetting->m_bCaptureDisplay)
            return;
    }
    CapturedImageDesc desc;
    desc.width = width;
    desc.height = height;
    desc.pixels = pixels;
    desc.kind = kind;
    desc.timecode = uint32_t(timecode);
    desc.userBits = uint32_t(userBits);
    // Each input has its own label text, written in place: its convert
    // thread is the only writer, and the viewers only read it in this call.
    if (index >= 0 && index < int(m_tcLabels.size())) {
        writeTimecodeLabel(m_tcLabels[size_t(index)], timecode);
        desc.label = m_tcLabels[size_t(index)];
    }
    m_pBrowser->displayMng()->distributeFrame(index, desc);
}
