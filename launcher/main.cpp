// SPDX-License-Identifier: GPL-3.0-or-later
// The login launcher: starts Skiffpane by opening its URL scheme, then quits. It needs no display.

#include "launcher/ktappdelegate.h"
#include "platform/data/bundle.h"
#include "platform/base/log.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    platform::installLogHandler();
    platform::Bundle::setMainBundleFolderName(QStringLiteral("skiffpane-launcher"));
    QCoreApplication app(argc, argv);
    KTAppDelegate delegate;
    QTimer::singleShot(0, &app, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
