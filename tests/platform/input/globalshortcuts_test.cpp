// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/globalshortcuts.h"

#include "tests/fakes/logcapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace platform;

// Drives the recording form of the shortcut grabber, where press() stands in for the keyboard. A
// press reaches the activated signal only while its combination is grabbed, and a combination
// marked as held elsewhere makes grab() fail.
TEST(GlobalShortcuts, RecordingBackendGrabsOnceAndReportsOnlyGrabbedPresses)
{
    const std::unique_ptr<GlobalShortcuts> keys = GlobalShortcuts::create(); // offscreen: recording
    const Shortcut newNote{45, kCommandKeyFlag | kOptionKeyFlag};
    const Shortcut find{3, kCommandKeyFlag | kOptionKeyFlag};
    QSignalSpy spy(keys.get(), &GlobalShortcuts::activated);

    EXPECT_TRUE(keys->grab(newNote));
    // Grabbing again succeeds but adds no second entry, so one press still gives one signal.
    EXPECT_TRUE(keys->grab(newNote));
    EXPECT_EQ(keys->grabs(), QList<Shortcut>{newNote});
    keys->press(find);
    keys->press(newNote);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Shortcut>(), newNote);

    keys->ungrabAll();
    keys->press(newNote);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(keys->grabs().isEmpty());
}

TEST(GlobalShortcuts, CombinationHeldByAnotherProgramIsLoggedNotDropped)
{
    const std::unique_ptr<GlobalShortcuts> keys = GlobalShortcuts::createRecording();
    const Shortcut held{17, kCommandKeyFlag | kOptionKeyFlag};
    keys->setHeldElsewhere(held);
    // The capture has to exist before grab(), which writes the message; command and option appear
    // there as Ctrl and Alt.
    const skptest::LogCapture log;
    EXPECT_FALSE(keys->grab(held));
    EXPECT_TRUE(log.contains(QStringLiteral("the shortcut Ctrl+Alt+T is held by another program")));
    EXPECT_TRUE(keys->grabs().isEmpty());
}
