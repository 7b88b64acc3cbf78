// SPDX-License-Identifier: GPL-3.0-or-later
// One machine sharing a synced folder, for the end-to-end test of the synced folder: the program's
// document controller, theme library, theme sync, synced key-value store and the note editor's
// colour sets, run in a process of its own with its own HOME, driven through lines on stdin and
// reporting what it sees on stdout.
//
// Usage: skp-sync-peer SYNCED_FOLDER
// Commands: "edit NAME TEXT" (types TEXT into the open note NAME and saves it), "colour N #rrggbb"
// (sets colour set N in both stores, as the colour-set editor does), "quit".
// Reports: "documents PATH", "ready", "saved NAME", "note NAME: TEXT" after every rescan, and
// "colour N = #rrggbb" (the colour set as the note editor reads it) after every outside change.

#include "appsupport/xattr.h"
#include "core/controller/ktdocumentcontroller.h"
#include "editor/ktnotetextview.h"
#include "editor/kttextviewwindowcontroller.h"
#include "platform/storage/cloudcontainer.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "platform/data/userdefaults.h"
#include "tests/fakes/testservices.h"
#include "themes/thememanager.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString colourSetKey(int index)
{
    return QStringLiteral("BGColorSet%1").arg(index);
}

// The colour set as the note editor offers it (white comes first).
QString colourSet(int index)
{
    return KTTextViewWindowController::backgroundColors().value(index + 1).name();
}

KTDocument *noteNamed(KTDocumentController &controller, const QString &name)
{
    for (KTDocument *document : controller.ktDocuments())
        if (QFileInfo(document->fileURL().toLocalFile()).fileName() == name)
            return document;
    return nullptr;
}

void reportNotes(KTDocumentController &controller)
{
    for (KTDocument *document : controller.ktDocuments())
        if (document->model() && document->model()->attributedString())
            say(QStringLiteral("note %1: %2")
                    .arg(QFileInfo(document->fileURL().toLocalFile()).fileName(), document->model()->attributedString()->string()));
}

// "Yes" to the synced folder; every other question is closed with its second button, if any, so
// that no web page is opened. Everything shown is said.
class PeerPrompts final : public UserPrompts
{
public:
    int ask(const KTAlert &alert) override
    {
        say(QStringLiteral("alert %1").arg(alert.message));
        const int answer = m_asked ? declined(alert) : 0;
        m_asked = true;
        return answer;
    }
    void notify(const QString &message, const QString &) override { say(QStringLiteral("alert %1").arg(message)); }
    void showError(const QString &message, const QString &) override { say(QStringLiteral("alert %1").arg(message)); }
    void openFolderAccess(const QString &) override {}

private:
    bool m_asked = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skp-sync-peer SYNCED_FOLDER\n");
        return 2;
    }
    skptest::TestServices services;
    services.installDefaults();
    services.installSettings();
    platform::CloudContainer::defaultContainer().setFolderPath(QString::fromLocal8Bit(argv[1]));
    platform::UbiquitousKeyValueStore &store = services.installSyncedStore();
    store.setLatency(0.2);
    services.installThemes();
    services.installTags();
    // As the application does: the editor reads the colour sets from the synced store first.
    KTTextViewWindowController::setKeyValueStoreLookup([&store](const QString &key) { return store.objectForKey(key); });

    KTDocumentControllerOptions options;
    options.eventStreamLatency = 0.5;
    PeerPrompts prompts;
    options.prompts = &prompts;
    KTDocumentController controller(options);
    controller.init();
    QObject::connect(&controller, &KTDocumentController::rescanned, [&] { reportNotes(controller); });
    QObject::connect(&store, &platform::UbiquitousKeyValueStore::didChangeExternally, [](const QStringList &keys) {
        for (int i = 0; i <= 5; ++i)
            if (keys.contains(colourSetKey(i)))
                say(QStringLiteral("colour %1 = %2").arg(i).arg(colourSet(i)));
    });
    controller.moveToICloudFirstRun();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QString command = line.section(u' ', 0, 0);
            if (command == QLatin1String("edit")) {
                const QString name = line.section(u' ', 1, 1);
                KTDocument *note = noteNamed(controller, name);
                if (!note || !note->model()) {
                    say(QStringLiteral("no note %1").arg(name));
                    continue;
                }
                note->model()->setAttributedString(platform::AttributedString(line.section(u' ', 2)));
                note->model()->setDirty(true);
                if (controller.saveThisDocument(note))
                    say(QStringLiteral("saved %1").arg(name));
            } else if (command == QLatin1String("colour")) {
                const int index = line.section(u' ', 1, 1).toInt();
                const QString value = line.section(u' ', 2, 2);
                platform::UserDefaults::standard().setString(value, colourSetKey(index));
                store.setString(value, colourSetKey(index));
                say(QStringLiteral("colour set %1").arg(index));
            } else if (command == QLatin1String("quit")) {
                app.quit();
            }
        }
    });
    // The answer is in once the synced folder was looked up and the notes moved.
    QTimer settled;
    QObject::connect(&settled, &QTimer::timeout, [&] {
        if (!platform::UserDefaults::standard().contains(QStringLiteral("KTDefaultUsesICloud")))
            return;
        settled.stop();
        say(QStringLiteral("documents %1").arg(controller.documentsFolderPath()));
        reportNotes(controller);
        say(QStringLiteral("ready"));
    });
    settled.start(50);
    return app.exec();
}
