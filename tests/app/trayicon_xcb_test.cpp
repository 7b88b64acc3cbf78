// SPDX-License-Identifier: GPL-3.0-or-later
// The small tray icon chosen in the General pane shows in the tray at once: run on a real X server
// with a system tray (tray_session.sh), since the offscreen platform has none.

#include "app/appdelegate.h"
#include "app/preferencepanewiring.h"
#include "core/controller/ktedgedocumentcontroller.h"
#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "platform/input/globalshortcuts.h"
#include "platform/storage/cloudcontainer.h"
#include "settings/settings.h"
#include "preferences/preferencecontroller.h"
#include "preferences/preferencepanes.h"
#include "tests/core/recordingprompts.h"
#include "themes/thememanager.h"

#include "tests/fakes/testservices.h"
#include "ui_preferencegeneralviewcontroller.h"

#include <QCheckBox>
#include <QImage>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

/// How many pixels of the tray's picture are drawn.
int drawnPixels(const QSystemTrayIcon &tray)
{
    const QImage picture = tray.icon().pixmap(QSize(24, 24), 1.0).toImage();
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            drawn += qAlpha(picture.pixel(x, y)) > 128;
    return drawn;
}

} // namespace

TEST(SmallTrayIcon, TheGeneralPanesBoxSwapsTheTraysPictureAtOnce)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "no system tray on this display";
    skptest::TestServices services;
    services.installThemes();
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setBool(true, QStringLiteral("FirstRun")); // a later start: no welcome window
    defaults.setBool(false, QStringLiteral("KTMiniMenuIcon"));
    platform::CloudContainer cloud;
    RecordingPrompts prompts;
    KTDocumentControllerOptions options;
    options.cloudContainer = &cloud;
    options.prompts = &prompts;
    KTEdgeDocumentController documents(std::move(options));
    documents.init();
    PreferenceController preferences(defaults, platform::Bundle::main());
    AppDelegateOptions appOptions;
    appOptions.globalShortcuts = platform::GlobalShortcuts::createRecording();
    {
        AppDelegate delegate(documents, std::move(appOptions));
        connectPreferencePanes(preferences, documents, delegate);
        delegate.applicationDidFinishLaunching();
        ASSERT_NE(delegate.trayIcon(), nullptr);
        const int full = drawnPixels(*delegate.trayIcon());
        ASSERT_GT(full, 100);

        (void)preferences.window();
        QCheckBox *box = preferences.generalViewController()->ui().miniMenuIconBox;
        box->click();
        ASSERT_TRUE(defaults.boolForKey(QStringLiteral("KTMiniMenuIcon")));
        const int mini = drawnPixels(*delegate.trayIcon());
        // About two thirds of the slot each way: under half the pixels, but still a picture.
        EXPECT_LT(mini, full * 6 / 10);
        EXPECT_GT(mini, full * 3 / 10);
        box->click();
        EXPECT_EQ(drawnPixels(*delegate.trayIcon()), full);
    }
}
