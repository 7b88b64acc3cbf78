// SPDX-License-Identifier: GPL-3.0-or-later
// skp-e2e-note-menu NOTES_FOLDER NOTE_FILE: opens the note, pops its context menu up and prints
// "item X Y", the screen point of "Move to Trash", for note_trash.sh to click; then "trashed" once
// the note has gone to the Trash, or "error <reason>", and ends (at the latest after 30 s).

#include "appsupport/xattr.h"
#include "editor/ktnotecontextmenu.h"
#include "editor/kttextviewwindowcontroller.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "tests/fakes/testservices.h"
#include "themes/thememanager.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <cstdio>

// Builds the test services and a document controller, opens the note with its window controller
// and then hands over to the event loop. From there a timer prints the menu item's position, while
// the document's closed signal, the error hook and a timeout each end the loop. The messages
// printed inside the loop are flushed at once, since a script reading them through a pipe would
// otherwise wait on a full buffer. The exit code is 2 for wrong usage and 3 for the timeout.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    skptest::TestServices services;
    services.installBasics();
    services.installThemes();
    if (argc < 3) {
        std::fprintf(stderr, "usage: skp-e2e-note-menu NOTES_FOLDER NOTE_FILE\n");
        return 2;
    }
    KTDocumentController controller;
    controller.setDocumentsFolderPath(QString::fromLocal8Bit(argv[1]));
    platform::DocumentController::setSharedDocumentController(&controller);
    // Must be set before makeWindowControllers(), because the menu below needs a controller of
    // exactly this type.
    KTDocument::setWindowControllerFactory([](KTDocument &document) -> std::unique_ptr<KTWindowController> {
        return std::make_unique<KTTextViewWindowController>(&document);
    });
    std::unique_ptr<KTDocument> document = KTDocument::open(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])), RTFDocumentType);
    if (!document) {
        std::printf("error cannot open the note\n");
        return 1;
    }
    document->makeWindowControllers();
    QObject::connect(document.get(), &platform::Document::closed, &app, [] {
        std::printf("trashed\n");
        std::fflush(stdout);
        // Quitting through a zero timer lets the code that emitted the signal finish first.
        QTimer::singleShot(0, qApp, &QApplication::quit);
    });
    KTNoteMenuHooks hooks;
    hooks.showError = [](const QString &message, const QString &detail) {
        std::printf("error %s %s\n", qPrintable(message), qPrintable(detail));
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, [] { QApplication::exit(1); });
    };
    auto *controllerView = dynamic_cast<KTTextViewWindowController *>(document->windowController());
    std::unique_ptr<QMenu> menu(KTNoteContextMenu::contextualMenu(*controllerView, hooks));
    menu->popup(QPoint(100, 100));
    // The delay gives the popup time to be laid out before its geometry is read.
    QTimer::singleShot(500, menu.get(), [&menu] {
        // findChild matches the action's object name, not its visible text.
        QAction *trash = menu->findChild<QAction *>(QStringLiteral("Move to Trash"));
        if (!trash) {
            std::printf("error no Move to Trash item\n");
            std::fflush(stdout);
            QApplication::exit(1);
            return;
        }
        const QPoint centre = menu->mapToGlobal(menu->actionGeometry(trash).center());
        std::printf("item %d %d\n", centre.x(), centre.y());
        std::fflush(stdout);
    });
    QTimer::singleShot(30000, &app, [] { QApplication::exit(3); });
    return app.exec();
}
