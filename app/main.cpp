// SPDX-License-Identifier: GPL-3.0-or-later
// Skiffpane: notes that hang on the edges of the screen.
//
// Arguments other than Qt's own are ignored on purpose: a start through the URL scheme passes the
// URL ("skiffpane:..."), which anyone can craft, and it is never taken as a file, folder or option.

#include "app/appdelegate.h"
#include "app/preferencepanewiring.h"
#include "app/services.h"
#include "app/windowhooks.h"
#include "appsupport/corelog.h"
#include "core/controller/ktedgedocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/ktapplication.h"
#include "core/model/datamodel.h"
#include "framework/corvalocalizable.h"
#include "platform/base/fileio.h"
#include "platform/base/singleinstance.h"
#include "platform/base/unixsignals.h"
#include "platform/data/bundle.h"
#include "platform/windows/sessionplatform.h"
#include "preferences/preferencecontroller.h"

#include <QMessageBox>
#include <QTimer>

#include <memory>

int main(int argc, char **argv)
{
    platform::installLogHandler();
    if (QString error; platform::raiseOpenFileLimit(&error) < 0 || !error.isEmpty())
        qCWarning(lcCore).noquote() << "The limit on open files could not be raised:" << error;
    // Before the application object: it loads the platform plugin.
    const QString platformChoice = platform::selectX11PlatformInWaylandSession();
    platform::sendWindowPixelsInline();
    KTApplication app(argc, argv);
    if (!platformChoice.isEmpty())
        qCInfo(lcCore).noquote() << platformChoice;

    // One instance per user: a second start hands over and ends before it touches a note.
    platform::SingleInstance instance(QStringLiteral("app.skiffpane.Skiffpane.instance"));
    switch (instance.claim(QCoreApplication::arguments().mid(1))) {
    case platform::SingleInstance::Claim::HandedOver:
        qCInfo(lcCore) << "Skiffpane is already running; this start was handed to it";
        return 0;
    case platform::SingleInstance::Claim::Refused:
        // Running blind beside another instance could have two programs edit the same notes.
        QMessageBox::critical(nullptr, QStringLiteral("Skiffpane"),
                              QStringLiteral("Skiffpane cannot start: %1.").arg(instance.refusal()));
        return 1;
    case platform::SingleInstance::Claim::Running:
        break;
    }
    platform::quitOnTerminationSignals(&app);

    const QString version = KTApplication::applicationVersion();
    qCInfo(lcCore).noquote() << QStringLiteral("Skiffpane %1 started").arg(version);

    // The services, in order; the preferences seed the user defaults from the bundle.
    const Services services;
    // The framework's string tables must be there: its texts come from them.
    if (CorvaLocalizable(QStringLiteral("Editing")).isNull())
        qCWarning(lcCore) << "the framework's resource bundle is missing; its texts will show as keys";

    // The documents' windows, from here until the services they read go.
    const WindowHooks windowHooks(services.preferences());
    KTDocumentController &documents = services.documents();
    if (!documents.init())
        qCWarning(lcCore) << "** Failed to initialize **";
    qCInfo(lcCore).noquote() << QStringLiteral("%1 notes shown").arg(documents.ktDocuments().size());

    // The tray's status menu, the shortcuts, the edges and the first start, once the event loop runs.
    std::unique_ptr<AppDelegate> delegate;
    if (auto *edgeDocuments = qobject_cast<KTEdgeDocumentController *>(&documents)) {
        delegate = std::make_unique<AppDelegate>(*edgeDocuments);
        connectPreferencePanes(services.preferences(), *edgeDocuments, *delegate);
        QTimer::singleShot(0, delegate.get(), &AppDelegate::applicationDidFinishLaunching);
        // A start while running: the notice, unless it is the start at login. The arguments only
        // tell the two apart; nothing else of them is used.
        QObject::connect(&instance, &platform::SingleInstance::activated, delegate.get(),
                         [&delegate](const QStringList &arguments) {
                             qCInfo(lcCore) << "Skiffpane was started again while running";
                             delegate->reopen(AppDelegate::isLoginStart(QStringList{QString()} + arguments));
                         });
    }

    const int status = app.exec();
    delegate.reset();
    qCInfo(lcCore).noquote() << QStringLiteral("Skiffpane %1 quit").arg(version);
    return status;
}
