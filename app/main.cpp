// SPDX-License-Identifier: GPL-3.0-or-later
// Skiffpane: notes that hang on the edges of the screen.
//
// Arguments other than Qt's own are ignored on purpose: a start through the URL scheme passes the
// URL ("skiffpane:..."), which anyone can craft, and it is never taken as a file, folder or option.

#include "app/appdelegate.h"
#include "app/services.h"
#include "core/controller/ktedgedocumentcontroller.h"
#include "core/ktapplication.h"
#include "core/base/ovmanager.h"
#include "framework/corvalocalizable.h"
#include "platform/data/bundle.h"
#include "core/base/corelog.h"
#include "platform/base/unixsignals.h"

#include <QTimer>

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

    // The tray's status menu, the shortcuts and the first start, once the event loop runs.
    auto *documents = qobject_cast<KTEdgeDocumentController *>(&services.documents());
    std::unique_ptr<AppDelegate> delegate;
    if (documents) {
        documents->init();
        delegate = std::make_unique<AppDelegate>(*documents);
        QTimer::singleShot(0, delegate.get(), &AppDelegate::applicationDidFinishLaunching);
    }

    const int status = app.exec();
    delegate.reset();
    qCInfo(lcCore).noquote() << QStringLiteral("Skiffpane %1 quit").arg(version);
    return status;
}
