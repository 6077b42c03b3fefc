#include "ClientLimits.h"

#include <QDomElement>
#include <QXmlStreamWriter>

#include <limits>

#include "ManagerSettings.h"

namespace {

// One setting: its XML name and where it lives in the struct.
struct LimitField {
    const char *key;
    qint64 ClientLimits::*wide;
    int ClientLimits::*narrow;
    qint64 minimum;
};

const LimitField kFields[] = {
    {"sendQueueBytes", &ClientLimits::sendQueueBytes, nullptr, 64 * 1024},
    {"sendTimeoutMs", nullptr, &ClientLimits::sendTimeoutMs, 1},
    {"listenBacklog", nullptr, &ClientLimits::listenBacklog, 1},
    {"maxUnidentified", nullptr, &ClientLimits::maxUnidentified, 1},
    {"identifyTimeoutMs", nullptr, &ClientLimits::identifyTimeoutMs, 1},
    {"unidentifiedBytes", &ClientLimits::unidentifiedBytes, nullptr, 1024},
};

qint64 valueOf(const ClientLimits &l, const LimitField &f)
{
    return f.wide ? l.*(f.wide) : qint64(l.*(f.narrow));
}

}  // namespace

bool ClientLimits::operator==(const ClientLimits &o) const
{
    for (const LimitField &f : kFields)
        if (valueOf(*this, f) != valueOf(o, f))
            return false;
    return true;
}

ClientLimits ClientLimits::current()
{
    ManagerSettings *settings = ManagerSettings::instance();
    return settings ? settings->clientLimits() : ClientLimits();
}

void ClientLimits::readFrom(const QDomElement &root)
{
    for (const LimitField &f : kFields) {
        const QString key = QString::fromLatin1(f.key);
        if (!root.hasAttribute(key))
            continue;
        bool ok = false;
        const qint64 v = root.attribute(key).toLongLong(&ok, 10);
        const qint64 top = f.wide ? std::numeric_limits<qint64>::max() / 2 : std::numeric_limits<int>::max();
        if (!ok || v < f.minimum || v > top)
            continue;  // a value that cannot work keeps the default
        if (f.wide)
            this->*(f.wide) = v;
        else
            this->*(f.narrow) = int(v);
    }
}

void ClientLimits::writeTo(QXmlStreamWriter &w) const
{
    const ClientLimits defaults;
    for (const LimitField &f : kFields)
        if (valueOf(*this, f) != valueOf(defaults, f))
            w.writeAttribute(QString::fromLatin1(f.key), QString::number(valueOf(*this, f)));
}
