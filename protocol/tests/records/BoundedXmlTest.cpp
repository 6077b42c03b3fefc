// The bounded XML reader: depth and size limits at their edges, files that
// claim no size, documents that are not well formed.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include "BoundedXml.h"

namespace {

QByteArray nested(int depth)
{
    return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
}

}  // namespace

TEST(BoundedXml, DepthAndSizeAtTheirLimits)
{
    const qvr::XmlBounds bounds{1000, 8};
    const struct {
        const char *what;
        QByteArray bytes;
        qvr::XmlRead expected;
    } cases[] = {
        {"at the depth limit", nested(8), qvr::XmlRead::Ok},
        {"one level deeper", nested(9), qvr::XmlRead::TooDeep},
        {"deep siblings do not add up", "<r>" + nested(7) + nested(7) + nested(7) + "</r>", qvr::XmlRead::Ok},
        {"at the size limit", "<r>" + QByteArray(1000 - 7, ' ') + "</r>", qvr::XmlRead::Ok},
        {"one byte over", "<r>" + QByteArray(1000 - 6, ' ') + "</r>", qvr::XmlRead::TooLarge},
        {"unclosed", "<r><a></r>", qvr::XmlRead::Malformed},
        {"empty", "", qvr::XmlRead::Malformed},
        {"text only", "hello", qvr::XmlRead::Malformed},
        {"deep and then broken", nested(9).left(27), qvr::XmlRead::TooDeep},
    };
    for (const auto &c : cases) {
        QDomDocument doc;
        EXPECT_EQ(qvr::parseBoundedXml(c.bytes, bounds, &doc), c.expected) << c.what;
        EXPECT_EQ(doc.isNull(), c.expected != qvr::XmlRead::Ok) << c.what << ": a DOM only for a document that passed";
    }
}

TEST(BoundedXml, DeepDocumentsAreRefusedWithoutRecursion)
{
    for (int depth : {20000, 60000, 500000}) {
        QDomDocument doc;
        EXPECT_EQ(qvr::parseBoundedXml(nested(depth), qvr::XmlBounds{64 << 20}, &doc), qvr::XmlRead::TooDeep)
            << depth;
    }
    QDomDocument doc;
    ASSERT_EQ(qvr::parseBoundedXml(nested(qvr::kMaxXmlDepth), qvr::XmlBounds{1 << 20}, &doc), qvr::XmlRead::Ok);
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("x"));
}

TEST(BoundedXml, FilesAreMeasuredBeforeTheyAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    QByteArray bytes;
    EXPECT_EQ(qvr::readBoundedFile(path, 100, &bytes), qvr::XmlRead::Missing);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<r>" + QByteArray(200, ' ') + "</r>");
    }
    EXPECT_EQ(qvr::readBoundedFile(path, 100, &bytes), qvr::XmlRead::TooLarge);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(qvr::readBoundedFile(path, 207, &bytes), qvr::XmlRead::Ok);
    EXPECT_EQ(bytes.size(), 207);
    QDomDocument doc;
    EXPECT_EQ(qvr::loadBoundedXml(path, qvr::XmlBounds{207}, &doc), qvr::XmlRead::Ok);
    EXPECT_EQ(qvr::loadBoundedXml(path, qvr::XmlBounds{206}, &doc), qvr::XmlRead::TooLarge);
    // A device that reports no size is cut off at the cap.
    if (QFile::exists(QStringLiteral("/dev/zero"))) {
        EXPECT_EQ(qvr::readBoundedFile(QStringLiteral("/dev/zero"), 4096, &bytes), qvr::XmlRead::TooLarge);
    }
}
