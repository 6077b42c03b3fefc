// Path texts and wide-text helpers: tables of the cases that matter.
#include <gtest/gtest.h>

#include "fs/KuPath.h"
#include "fs/KuTextCase.h"
#include "FsTestSupport.h"

using fstest::W;

TEST(TextCase, FoldsAsciiOnly)
{
    _KuString text = u"c:/clips/\u00e4bc.mxf";
    KuToUpper(text);
    EXPECT_EQ(text, u"C:/CLIPS/\u00e4BC.MXF");
    KuToLower(text);
    EXPECT_EQ(text, u"c:/clips/\u00e4bc.mxf");
}

TEST(TextCase, Normalisation)
{
    EXPECT_EQ(KuNormalizeTextC(u"e\u0301"), u"\u00e9");
    EXPECT_EQ(KuNormalizeText(u"\u00e9", kKuNormalFormD), u"e\u0301");
    EXPECT_EQ(KuNormalizeText(u"\ufb01", kKuNormalFormKC), u"fi");
    EXPECT_EQ(KuNormalizeTextC(u""), u"");
    // A lone surrogate cannot be normalised.
    EXPECT_EQ(KuNormalizeTextC(_KuString(1, char16_t(0xD800)) + u"a"), u"");
    EXPECT_EQ(KuNormalizeText(u"abc", 7), u"");
}

TEST(TextCase, Split)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* delimiters;
        std::vector<_KuString> pieces;
    };
    const Case cases[] = {
        {u";;a;;b;", u";", {u"a", u"", u"b"}},
        {u"abc", u";", {u"abc"}},
        {u"x, y", u" ,", {u"x", u"", u"y"}},
        {u"a", u"", {u"a"}},
    };
    for (const Case& c : cases) {
        std::vector<_KuString> pieces;
        KuSplitText(c.text, c.delimiters, pieces);
        EXPECT_EQ(pieces, c.pieces) << fstest::N(c.text);
    }
    std::vector<_KuString> untouched{u"kept"};
    KuSplitText(u";;;", u";", untouched);
    EXPECT_EQ(untouched, std::vector<_KuString>{u"kept"});
}

TEST(Path, UrlSchemes)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* scheme;
        bool url;
    };
    const Case cases[] = {
        {u"ipe://host:9000/a.mxf", u"ipe", true},
        {u"IPE://host:9000/a.mxf", u"IPE", false},
        {u"http://h/x", u"http", true},
        {u"https://h/x", u"https", true},
        {u"C:\\a", u"", false},
        {u"ftp://h/x", u"ftp", false},
        {u"abcdefgh://x", u"", false},
        {u"/media/clip.mxf", u"", false},
    };
    for (const Case& c : cases) {
        _KuString scheme = u"stale";
        EXPECT_EQ(KuGetUrlScheme(c.path, scheme), 0);
        EXPECT_EQ(scheme, c.scheme) << fstest::N(c.path);
        EXPECT_EQ(KuIsUrl(c.path), c.url) << fstest::N(c.path);
    }
    EXPECT_EQ(KuNormalizeSeparators(u"a\\b/c"), u"a/b/c");
    EXPECT_EQ(KuNormalizeSeparators(u"http://h\\x"), u"http://h\\x");
}

TEST(Path, Splits)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* name;
    };
    const Case cases[] = {
        {u"C:\\clip.mxf", u"C:\\", u"clip.mxf"},
        {u"a\\b", u"a", u"b"},
        {u"clip.mxf", u"", u"clip.mxf"},
        {u"/media/card/clip.mxf", u"/media/card/", u"clip.mxf"},
        {u"/clip.mxf", u"/", u"clip.mxf"},
        {u"/media/", u"/media/", u""},
    };
    for (const Case& c : cases) {
        _KuString folder, name;
        KuSplitPath(c.path, folder, name);
        EXPECT_EQ(folder, c.folder) << fstest::N(c.path);
        EXPECT_EQ(name, c.name) << fstest::N(c.path);
    }

    _KuString stem, extension;
    KuSplitFileExtension(u"C:\\dir.x\\file", stem, extension, false);
    EXPECT_EQ(stem, u"C:\\dir.x\\file");
    EXPECT_EQ(extension, u"");
    KuSplitFileExtension(u"/a/clip.mxf", stem, extension, false);
    EXPECT_EQ(stem, u"/a/clip");
    EXPECT_EQ(extension, u".mxf");
    KuSplitFileExtension(u"/a/clip.mxf", stem, extension, true);
    EXPECT_EQ(extension, u"mxf");

    _KuString before, query;
    KuSplitUrlQuery(u"http://h/a?x=1?y", before, query);
    EXPECT_EQ(before, u"http://h/a");
    EXPECT_EQ(query, u"x=1?y");
    KuStripUrlQuery(u"/plain", before);
    EXPECT_EQ(before, u"/plain");
}

TEST(Path, Decomposition)
{
    struct Case
    {
        const char16_t* path;
        const char16_t* parent;
        const char16_t* name;
        const char16_t* stem;
        const char16_t* extension;
    };
    const Case cases[] = {
        {u"/a/b/clip.mxf", u"/a/b", u"clip.mxf", u"clip", u".mxf"},
        {u"/a/b/", u"/a/b", u"", u"", u""},
        {u"/clip", u"/", u"clip", u"clip", u""},
        {u"a\\b.c\\d.tar.gz", u"a/b.c", u"d.tar.gz", u"d.tar", u".gz"},
        {u"/a/.hidden", u"/a", u".hidden", u"", u".hidden"},
        {u"/a/..", u"/a", u"..", u"..", u""},
        {u"name", u"", u"name", u"name", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KuGetParentFolder(c.path), c.parent) << fstest::N(c.path);
        EXPECT_EQ(KuGetFileName(c.path), c.name) << fstest::N(c.path);
        EXPECT_EQ(KuGetFileStem(c.path), c.stem) << fstest::N(c.path);
        EXPECT_EQ(KuGetExtension(c.path), c.extension) << fstest::N(c.path);
    }
    const KuPathParts parts = KuSplitPathParts(u"/x/y/z.wav");
    EXPECT_EQ(parts.folder, u"/x/y");
    EXPECT_EQ(parts.stem, u"z");
    EXPECT_EQ(parts.extension, u".wav");
    EXPECT_TRUE(KuIsDotName(u"/a/.x"));
    EXPECT_FALSE(KuIsDotName(u"/a/x."));
    EXPECT_EQ(KuReplaceExtension(u"/a/clip.mxf", u"spk"), u"/a/clip.spk");
    EXPECT_EQ(KuReplaceExtension(u"/a/clip.mxf", u".zyl"), u"/a/clip.zyl");
    EXPECT_EQ(KuReplaceExtension(u"/a/clip", u""), u"/a/clip");
    EXPECT_EQ(KuAddExtension(u"clip", u"mxf"), u"clip.mxf");
    EXPECT_EQ(KuAddExtension(u"clip", u".mxf"), u"clip.mxf");
    EXPECT_EQ(KuAddExtension(u"clip", u""), u"clip");
    EXPECT_EQ(KuAddTrailingBackslash(u"a\\b"), u"a/b/");
    EXPECT_EQ(KuAddTrailingBackslash(u"a/"), u"a/");
    EXPECT_EQ(KuAddTrailingBackslash(u""), u"");
}

TEST(Path, Combine)
{
    EXPECT_EQ(KuCombinePath(u"C:", u"x.mxf", false), u"C:/x.mxf");
    EXPECT_EQ(KuCombinePath(u"/d/a", u"/c/b", false), u"/c/b");
    EXPECT_EQ(KuCombinePath(u"/d/a", u"/c/b", true), u"/d/a/c/b");
    EXPECT_EQ(KuCombinePath(u"/d/a/", u"b", false), u"/d/a/b");
    EXPECT_EQ(KuCombinePath(u"", u"b", false), u"b");
    EXPECT_EQ(KuCombinePath(u"/d", u"", false), u"/d");
    EXPECT_EQ(KuCombinePath(u"/d", u"ipe://h:1/x", true), u"ipe://h:1/x");
}

TEST(Path, AppendWithinMaxPath)
{
    const _KuString folder(250, u'f');
    _KuString result;
    EXPECT_EQ(KuAppendWithinMaxPath(result, _KuString(240, u'f').c_str(), u"abcde(1).mxf"), 0);
    // The only bracket at index 5: the five characters before it go.
    EXPECT_EQ(KuAppendWithinMaxPath(result, folder.c_str(), u"abcde(12).mxf"), 1);
    EXPECT_EQ(result.size(), 259u);
    EXPECT_EQ(result, folder + u"/(12).mxf");
    // Two brackets: cut in front of the second to last; none: in front of the dot.
    const _KuString shorter(246, u'f');
    EXPECT_EQ(KuAppendWithinMaxPath(result, shorter.c_str(), u"abcdefg<x>(1).wav"), 1);
    EXPECT_EQ(result, shorter + u"/ab<x>(1).wav");
    EXPECT_EQ(KuAppendWithinMaxPath(result, shorter.c_str(), u"abcdefghijk.wav"), 1);
    EXPECT_EQ(result, shorter + u"/abcdefgh.wav");
    // A name too short to cut stays whole.
    EXPECT_EQ(KuAppendWithinMaxPath(result, _KuString(258, u'f').c_str(), u"ab.wav"), 1);
    EXPECT_EQ(result, _KuString(258, u'f') + u"/ab.wav");
    EXPECT_EQ(KuAppendWithinMaxPath(result, nullptr, u"name"), 0);
    EXPECT_EQ(result, u"name");
    EXPECT_EQ(KuAppendWithinMaxPath(result, u"/a/", u"name"), 0);
    EXPECT_EQ(result, u"/a/name");
}

TEST(Path, FitsAndCompares)
{
    EXPECT_TRUE(KuFitsMaxPath(_KuString(259, u'a')));
    EXPECT_FALSE(KuFitsMaxPath(_KuString(260, u'a')));
    EXPECT_TRUE(KuFitsMaxPath(u"http://" + _KuString(400, u'a')));
    EXPECT_EQ(KuComparePaths(u"/A/b", u"/a/B", true, false), 0);
    EXPECT_EQ(KuComparePaths(u"/A/b", u"/a/B", false, false), -1);
    EXPECT_EQ(KuComparePaths(u"/a", u"/a/b", false, false), -1);
    EXPECT_EQ(KuComparePaths(u"/a/b", u"/a", false, false), 1);
    EXPECT_EQ(KuComparePaths(u"/caf\u00e9", u"/cafe\u0301", false, true), 0);
    EXPECT_NE(KuComparePaths(u"/caf\u00e9", u"/cafe\u0301", false, false), 0);
    EXPECT_EQ(KuComparePathsNoCase(u"x.MXF", u"X.mxf"), 0);
    EXPECT_EQ(KuToUpperPath(u"/media/in"), u"/MEDIA/IN");
}

TEST(Path, Shorten)
{
    _KuString result;
    EXPECT_EQ(KuShortenPath(u"abcdefghij", result, 4), KU_E_FAIL);
    ASSERT_EQ(KuShortenPath(u"abcdefghij", result, 7), 0);
    EXPECT_EQ(result, u"ab...ij");
    ASSERT_EQ(KuShortenPath(u"abcdefg", result, 7), 0);
    EXPECT_EQ(result, u"ab...fg");
    ASSERT_EQ(KuShortenPath(u"abc", result, 7), 0);
    EXPECT_EQ(result, u"abc");
    ASSERT_EQ(KuShortenPath(u"/media/cards/reader/clip.mxf", result, 20), 0);
    EXPECT_EQ(result, u"/med...der/clip.mxf");
    EXPECT_EQ(result.size(), 19u);
    // A name too long for the room leaves the result as it was.
    result = u"before";
    ASSERT_EQ(KuShortenPath(u"/m/a-very-long-clip-name.mxf", result, 20), 0);
    EXPECT_EQ(result, u"before");
}

TEST(Path, Roots)
{
    const auto folder = fstest::FreshFolder("roots");
    fstest::FakeSystem system(folder);
    system.Mount(folder / "card", "exfat", "/dev/sdz1");
    _KuString root;
    EXPECT_EQ(KuGetRootPath(W((folder / "card/clips/a.mxf").string()), root), 0);
    EXPECT_EQ(root, W((folder / "card/").string()));
    EXPECT_EQ(KuGetRootPath(W((folder / "card").string()), root), 0);
    EXPECT_EQ(root, W((folder / "card/").string()));
    // A sibling whose name begins like the mount point is not on it.
    EXPECT_EQ(KuGetRootPath(W((folder / "card2/a").string()), root), 0);
    EXPECT_EQ(root, u"/");
    EXPECT_EQ(KuGetRootPath(W((folder / "card/../x").string()), root), 0);
    EXPECT_EQ(root, u"/");
    EXPECT_EQ(KuGetRootPath(u"http://host:80/x/y.mxf", root), 0);
    EXPECT_EQ(root, u"http://host:80/");
    EXPECT_EQ(KuGetRootPath(u"ipe:\\\\host:9\\a", root), 0);
    EXPECT_EQ(root, u"ipe://host:9/");
    EXPECT_EQ(KuGetRootPath(u"ipe://host", root), 0);
    EXPECT_EQ(root, u"ipe://host/");
    EXPECT_EQ(KuGetRootPath(u"rel\\x", root), KU_E_FAIL);
    EXPECT_EQ(KuGetRootPath(u"", root), KU_E_FAIL);
}

TEST(MountTable, ParsesEscapesAndSkipsBrokenLines)
{
    std::vector<KuMountEntry> entries;
    ASSERT_TRUE(KuParseMountInfo("36 35 98:0 / /mnt/my\\040card rw,noatime master:1 - vfat /dev/sdb1 rw\n"
                                 "garbage line\n"
                                 "37 35 0:5 / relative rw - tmpfs tmpfs rw\n"
                                 "38 35 8:1 / /media/x rw shared:2 - ext4 /dev/sda1 rw",
                                 entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountPoint, "/mnt/my card");
    EXPECT_EQ(entries[0].fsType, "vfat");
    EXPECT_EQ(entries[0].major, 98u);
    EXPECT_EQ(entries[1].mountPoint, "/media/x");
    EXPECT_EQ(entries[1].minor, 1u);
    EXPECT_FALSE(KuParseMountInfo(std::string(5u << 20, '\n'), entries));
    EXPECT_TRUE(entries.empty());
}
