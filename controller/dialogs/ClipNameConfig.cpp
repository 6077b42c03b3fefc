#include "ClipNameConfig.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <tuple>

#include "BoundedXml.h"
#include "SettingData.h"

bool operator<(const ClipNameKey &a, const ClipNameKey &b)
{
    return std::tie(a.page, a.category, a.row, a.column) < std::tie(b.page, b.category, b.row, b.column);
}

bool operator==(const ClipNameKey &a, const ClipNameKey &b)
{
    return a.page == b.page && a.category == b.category && a.row == b.row && a.column == b.column;
}

ClipNameKey clipNameKeyFromNumber(int n)
{
    ClipNameKey k;
    k.page = (n - 1) / 50;
    const int b = n - 50 * k.page;
    k.category = b < 2 ? 0 : b < 31 ? 1 : 2;
    static const int offset[] = {1, 2, 31}, divisor[] = {1, 5, 4};
    k.column = (b - offset[k.category]) % divisor[k.category];
    k.row = (b - offset[k.category]) / divisor[k.category];
    return k;
}

namespace {

ClipNameConfig *g_config = nullptr;

const char kVersion[] = "2.2";
const char kType[] = "clip_name_helper_config";

// The next start element's name, or empty at the end or on an error.
QStringRef nextElement(QXmlStreamReader &r) { return r.readNextStartElement() ? r.name() : QStringRef(); }

bool checkHeader(QXmlStreamReader &r)
{
    if (nextElement(r) != QLatin1String("qvr") || nextElement(r) != QLatin1String("metadata"))
        return false;
    if (nextElement(r) != QLatin1String("version"))
        return false;
    const QString version = r.readElementText();
    if (version != QLatin1String("2.15") && version != QLatin1String(kVersion))
        return false;
    if (nextElement(r) != QLatin1String("type") || r.readElementText() != QLatin1String(kType))
        return false;
    return !r.hasError();
}

}  // namespace

QString clipNameConfigPath() { return SettingData::getAppDataPath() + QStringLiteral("ClipNameConfig.xml"); }

ClipNameConfig *getClipNameConfig()
{
    if (g_config)
        return g_config;
    g_config = new ClipNameConfig;
    const QString path = clipNameConfigPath();
    if (!loadClipNameHelperConfig(g_config, path) && QFileInfo::exists(path)) {
        // A file that was there but refused is set aside, so the save at the
        // panel's end cannot replace the operator's words by an empty store.
        const QString aside =
            path + QStringLiteral(".refused-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(path, aside);
    }
    return g_config;
}

void releaseClipNameConfig()
{
    if (!g_config)
        return;
    saveClipNameHelperConfig(*g_config, clipNameConfigPath());
    delete g_config;
    g_config = nullptr;
}

bool loadClipNameHelperConfig(ClipNameConfig *config, const QString &path)
{
    QByteArray bytes;
    if (qvr::readBoundedFile(path, kMaxClipNameXmlBytes, &bytes) != qvr::XmlRead::Ok)
        return false;
    // A stream reader: the entries read before a break in the document stay.
    QXmlStreamReader r(bytes);
    if (!checkHeader(r))
        return false;
    config->clear();
    int number = 0;
    QString word;
    bool inName = false;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::Invalid)
            break;
        if (t == QXmlStreamReader::StartElement) {
            if (inName)
                break;  // no element inside an entry: the entry keeps its text so far
            if (r.name() == QLatin1String("name")) {
                inName = true;
                number = r.attributes().value(QLatin1String("number")).toInt();
                word.clear();
            }
        } else if (t == QXmlStreamReader::Characters && inName) {
            word += r.text();
        } else if (t == QXmlStreamReader::EndElement && inName) {
            (*config)[clipNameKeyFromNumber(number)] = word;
            inName = false;
        }
    }
    if (inName)
        (*config)[clipNameKeyFromNumber(number)] = word;
    return true;
}

bool saveClipNameHelperConfig(const ClipNameConfig &config, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter w(&file);
    w.setCodec("UTF-8");
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(4);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("qvr"));
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeTextElement(QStringLiteral("version"), QLatin1String(kVersion));
    w.writeTextElement(QStringLiteral("type"), QLatin1String(kType));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("config"));
    for (int n = 1; n <= kClipNameEntries; ++n) {
        w.writeStartElement(QStringLiteral("name"));
        w.writeAttribute(QStringLiteral("number"), QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
        // Characters, even empty, keep a start and an end tag.
        w.writeCharacters(config.value(clipNameKeyFromNumber(n)));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return !w.hasError() && file.commit();
}

bool importClipNameFile(ClipNameConfig *config, const QString &path)
{
    QByteArray bytes;
    if (qvr::readBoundedFile(path, kMaxClipNameWordFileBytes, &bytes) != qvr::XmlRead::Ok)
        return false;
    QTextStream in(&bytes, QIODevice::ReadOnly);
    config->clear();
    QString line;
    while (in.readLineInto(&line)) {
        line = line.simplified();
        // "N = word": a line of another form is skipped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 2 || line.at(eq - 1) != QLatin1Char(' ') || eq + 1 >= line.size() ||
            line.at(eq + 1) != QLatin1Char(' '))
            continue;
        bool ok = false;
        const int number = line.left(eq - 1).toInt(&ok);
        if (!ok)
            continue;
        (*config)[clipNameKeyFromNumber(number)] = line.mid(eq + 2);
    }
    return true;
}
