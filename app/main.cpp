// SPDX-License-Identifier: GPL-3.0-or-later
// Skiffpane: notes that hang on the edges of the screen.
//
// Arguments other than Qt's own are ignored on purpose: a start through the URL scheme passes the
// URL ("skiffpane:..."), which anyone can craft, and it is never taken as a file, folder or option.

#include "app/services.h"
#include "core/ktapplication.h"
#include "core/base/ovmanager.h"
#include "framework/corvalocalizable.h"
#include "platform/data/bundle.h"
#include "core/base/corelog.h"
#include "platform/base/unixsignals.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

int main(int argc, char **argv)
{
    platform::installLogHandler();
    KTApplication app(argc, argv);
    platform::quitOnTerminationSignals(&app);

    const QString version = KTApplication::applicationVersion();
    qCInfo(lcCore).noquote() << QStringLiteral("Skiffpane %1 started").arg(version);

    // The services, in order; the preferences seed the user defaults from the bundle.
    const Services services;

    // The framework's string tables must be there: its texts come from them.
    if (CorvaLocalizable(QStringLiteral("Editing")).isNull())
        qCWarning(lcCore) << "the framework's resource bundle is missing; its texts will show as keys";

    // Seat of the status menu: until it exists, the tray icon offers a way to quit.
    const platform::Bundle &bundle = platform::Bundle::main();
    QMenu menu;
    QAction *quit = menu.addAction(bundle.localizedString(QStringLiteral("Quit Skiffpane")));
    QObject::connect(quit, &QAction::triggered, &app, &QCoreApplication::quit);
    QSystemTrayIcon tray(app.windowIcon());
    tray.setToolTip(OVManager().displayName());
    tray.setContextMenu(&menu);
    // Shown even without a tray yet: the icon appears once the desktop's tray starts.
    tray.show();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcCore) << "no system tray yet; until one starts, end Skiffpane with a termination signal";

    const int status = app.exec();
    qCInfo(lcCore).noquote() << QStringLiteral("Skiffpane %1 quit").arg(version);
    return status;
}
