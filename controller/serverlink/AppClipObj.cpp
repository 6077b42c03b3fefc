#include "AppClipObj.h"

#include "ClipNum.h"

namespace {

// Page, bank and slot from the clip id's digits: digit d stands for d - 1,
// and 0 (or a character that is no digit) for 9.
int positionDigit(QChar c)
{
    const int v = c.isDigit() ? c.digitValue() - 1 : -1;
    return v == -1 ? 9 : v;
}

}  // namespace

AppClipObj::AppClipObj(const qvr::ClipInfo &r)
{
    fileId = qint16(r.fileId);
    fileAux1 = qint16(r.parentFileId);
    fileAux2 = qint16(r.value47);
    fileData1 = r.umid;
    fileData2 = r.bytes31;
    fileValue = int(r.frameRatio);
    inTc = r.inTc;
    outTc = r.outTc;
    frameRate = int(r.frameRateCode);
    dropFrame = r.dropFrame;
    duration = r.value6;
    startTc = r.startTc;
    endTc = r.value5;
    length = int(r.length);
    scanType = r.scan;
    width = int(r.width);
    height = int(r.height);
    createDate = r.date;
    createTime = r.time;
    codec = r.codec;
    playable = r.flag24;
    serverValue1 = r.value25;
    serverValue2 = r.value26;
    clipIdText = r.clipId;
    clipName = r.clipName;
    fileName = r.fileName;
    serverNumber = int(r.serverSerial);
    serverValue3 = int(r.baseRateCode);
    inOffset = int(r.inFrame);
    outOffset = int(r.outFrame);
    serverValue4 = r.value27;
    markCode = r.value46;
    keywords = r.keywords;
    rating = r.rating;
    colour = r.color;
    archiveStatus = r.archiveStatus;
    memo = r.memo;
    recording = r.recording;
    refStc = int(r.value44);

    const quint32 sourceServer = r.value12;
    isNetworkCopy = sourceServer != 0 && sourceServer != r.serverSerial && !r.text45.isEmpty();
    sourceServerId = qvr::serverIdText(sourceServer);
    sourceClipId = r.text45;

    // A clip id of fewer than four characters names no position.
    if (clipIdText.size() >= 4) {
        page = positionDigit(clipIdText.at(0));
        bank = positionDigit(clipIdText.at(1));
        slot = positionDigit(clipIdText.at(2));
        cameraIndex = clipIdText.at(clipIdText.size() - 1).toLatin1() - 'A';
    } else {
        page = bank = slot = cameraIndex = -1;
    }

    if (fileName.isEmpty())
        clipState = 0;
    else if (fileData1.isEmpty() || fileName == QLatin1String("CLIP_RESERVED") || recording)
        clipState = 1;
    else
        clipState = 2;
    if (clipState == 1)
        clipName = QStringLiteral("Creating...");
    markText = markCode == 2 ? QStringLiteral("*") : markCode == 1 ? QStringLiteral("=") : QString();
    archived = archiveStatus != 0;
    archiveFailed = archiveStatus == 4;
    archiveProgress = (archiveStatus == 0 || archiveStatus == 3 || archiveStatus == 4) ? -1 : 0;
}

qvr::ClipInfo AppClipObj::toClipInfo() const
{
    qvr::ClipInfo r;
    r.fileId = quint16(fileId);
    r.parentFileId = quint16(fileAux1);
    r.value47 = quint16(fileAux2);
    r.umid = fileData1;
    r.bytes31 = fileData2;
    r.frameRatio = quint32(fileValue);
    r.inTc = inTc;
    r.outTc = outTc;
    r.frameRateCode = quint32(frameRate);
    r.dropFrame = dropFrame;
    r.value6 = duration;
    r.startTc = startTc;
    r.value5 = endTc;
    r.length = quint32(length);
    r.scan = scanType;
    r.width = quint32(width);
    r.height = quint32(height);
    r.date = createDate;
    r.time = createTime;
    r.codec = codec;
    r.flag24 = playable;
    r.value25 = serverValue1;
    r.value26 = serverValue2;
    r.clipId = clipIdText;
    r.clipName = clipName;
    r.fileName = fileName;
    r.serverSerial = quint32(serverNumber);
    r.baseRateCode = quint32(serverValue3);
    r.inFrame = quint32(inOffset);
    r.outFrame = quint32(outOffset);
    r.value27 = serverValue4;
    r.value46 = markCode;
    r.keywords = keywords;
    r.rating = rating;
    r.color = colour;
    r.archiveStatus = archiveStatus;
    r.memo = memo;
    r.value44 = quint32(refStc);
    return r;
}

void AppClipObj::assignContent(const AppClipObj &o)
{
    const int keepSlot = slot, keepBank = bank, keepPage = page, keepCam = cameraIndex;
    const QString keepId = clipIdText;
    const int keepUsage = usageFlags, keepTransfer = transferProgress;
    const bool keepHas = hasUsageFlags, s1 = spareFlag1, s2 = spareFlag2, s3 = spareFlag3;
    *this = o;
    slot = keepSlot;
    bank = keepBank;
    page = keepPage;
    cameraIndex = keepCam;
    clipIdText = keepId;
    usageFlags = keepUsage;
    transferProgress = keepTransfer;
    hasUsageFlags = keepHas;
    spareFlag1 = s1;
    spareFlag2 = s2;
    spareFlag3 = s3;
}

void AppClipObj::clear()
{
    clipState = 0;
    playable = false;
    hasUsageFlags = false;
    usageFlags = 0;
    archived = false;
    archiveFailed = false;
    serverNumber = 0;
    serverValue3 = 0;
    width = 0;
    height = 0;
    codec = 0;
    serverValue2 = 0;
    markCode = 0;
    clipName.clear();
    markText.clear();
    sourceServerId.clear();
    sourceClipId.clear();
    archiveProgress = -1;
    transferProgress = -1;
}

QString AppClipObj::serverIdText() const { return qvr::serverIdText(quint32(serverNumber)); }
