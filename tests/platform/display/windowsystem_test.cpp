// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/windowsystem.h"

#include "platform/input/rawinput.h"

#include <gtest/gtest.h>

using namespace platform;
using Capability = WindowSystem::Capability;

// Offscreen there is no window system to speak to: the recording backend, which lacks every
// ability without a reason to log, and the raw input that follows it.
TEST(WindowSystem, OffscreenIsTheRecordingBackendWithNoCapabilityAndNothingToExplain)
{
    EXPECT_EQ(WindowSystem::backend(), WindowSystem::Backend::Recording);
    for (const Capability capability : {Capability::GlobalShortcuts, Capability::RawInput, Capability::InputRegions,
                                        Capability::CompositorChanges, Capability::FullscreenWatch}) {
        EXPECT_FALSE(WindowSystem::hasCapability(capability)) << int(capability);
        EXPECT_TRUE(WindowSystem::unavailableReason(capability).isEmpty()) << int(capability);
    }
    EXPECT_FALSE(RawInput::available());
    EXPECT_TRUE(RawInput::unavailableReason().isEmpty());
}
