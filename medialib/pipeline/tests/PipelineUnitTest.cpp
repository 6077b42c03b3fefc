// The pipeline's parts on their own: settings files, the decoder pool with
// a decoder class of the test's own, read requests and range merging, the
// request tables, the field-pairing map, Annex B conversion, system items.
#include <gtest/gtest.h>

#include "pipeline/providers/FrameProviderSettings.h"

TEST(FrameProviderSettingsFile, DefaultsWithoutAFile)
{
    FrameProviderSettings settings;
    EXPECT_FALSE(settings.Load("/nonexistent/ipe_fp_config.xml"));
    EXPECT_TRUE(settings.enable_decoder_pool);
    EXPECT_DOUBLE_EQ(0.9, settings.fast_previews_threshold);
}
