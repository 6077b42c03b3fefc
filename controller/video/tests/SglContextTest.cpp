// The OpenGL context's logic that needs no driver: the sample-count search,
// the extension list, and what happens where no OpenGL display exists (the
// offscreen platform). The context on a real driver is tested under Xvfb.
#include <gtest/gtest.h>

#include "SglContext.h"

#include <QtGlobal>

#include <set>

namespace {

TEST(SglContext, SampleSearchKeepsTheHighestCountTheDriverOffers)
{
    struct Case {
        const char *what;
        int requested;
        std::set<int> offered;  // the counts the driver has a format for
        bool rounds;            // the driver answers a larger count with its best format
        std::vector<int> asked;
        int format;  // the format numbers are the sample counts here
    } cases[] = {
        {"1 to 8 offered", 1, {1, 2, 4, 8}, false, {1, 2, 4, 8, 16}, 8},
        {"none offered", 1, {}, false, {1}, 0},
        {"request above every offer", 16, {1, 2, 4}, false, {16}, 0},
        {"same format twice ends the search", 2, {2, 4}, true, {2, 4, 8}, 4},
        {"ends at 64", 4, {4, 8, 16, 32, 64, 128}, false, {4, 8, 16, 32, 64}, 64},
        {"zero asks for one", 0, {1}, false, {1, 2}, 1},
    };
    for (const Case &c : cases) {
        std::vector<int> asked;
        const int format = sgl::chooseHighestSampleFormat(
            c.requested,
            [&](int samples) {
                if (c.offered.count(samples))
                    return samples;
                if (c.rounds && !c.offered.empty() && samples > *c.offered.rbegin())
                    return *c.offered.rbegin();
                return 0;
            },
            &asked);
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(format, c.format) << c.what;
    }
}

TEST(SglContext, ExtensionNamesSplitAtAnyWhiteSpace)
{
    platform::NativeWindow window(8, 8);
    platform::HDC dc = platform::GetDC(&window);
    sgl::ContextAttributes attributes;
    auto *context = new sgl::Context(dc, attributes);
    context->addExtensions("  GL_ARB_one\tGL_ARB_two\n\nWGL_ARB_three  ");
    context->addExtensions(nullptr);
    context->addExtensions("GL_ARB_one");
    EXPECT_EQ(context->extensionCount(), 3u);
    EXPECT_TRUE(context->hasExtension("GL_ARB_two"));
    EXPECT_TRUE(context->hasExtension("WGL_ARB_three"));
    EXPECT_FALSE(context->hasExtension("GL_ARB"));
    context->release();
    platform::ReleaseDC(&window, dc);
}

// Without an OpenGL display nothing is current, no context is made and
// nothing registers; every table stays empty, so no caller reaches a
// missing entry.
TEST(SglContext, WithoutADisplayNoContextIsMadeOrRegistered)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || qEnvironmentVariableIsSet("DISPLAY"))
        GTEST_SKIP() << "an X display is set: the driver case is tested under Xvfb";
    EXPECT_EQ(sgl::Context::current(), nullptr);
    platform::NativeWindow window(64, 32);
    platform::HDC dc = platform::GetDC(&window);
    sgl::ContextAttributes attributes;
    attributes.major = 3;
    attributes.minor = 1;
    auto *context = new sgl::Context(dc, attributes);
    context->createContext();
    context->initialize();
    EXPECT_EQ(context->renderingContext(), nullptr);
    EXPECT_FALSE(context->registered());
    EXPECT_EQ(context->core().glBindBuffer, nullptr);
    EXPECT_EQ(context->wgl().wglCreateContextAttribsARB, nullptr);
    EXPECT_EQ(sgl::Context::current(), nullptr);
    context->release();
    platform::ReleaseDC(&window, dc);
}

}  // namespace
