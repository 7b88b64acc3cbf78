// SPDX-License-Identifier: GPL-3.0-or-later
// Folders of earlier editions, emptied into this edition's folders at every start.
#include "appsupport/applicationfolders.h"
#include "core/controller/controllerlog.h"
#include "core/controller/ktdocumentcontroller.h"
#include "framework/ktpath.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Moves what lies in a fixed list of older folders into the present documents or folder items
// folder. The table pairs each path with its destination, and migrateLegacyFolders() walks it in
// order, giving every entry a free name before moveItem() renames it. The order matters when names
// clash: the entry moved first takes the plain name and later ones get another. The emptied
// folders themselves are left in place, so a run with nothing left to move does no harm.
enum class Destination { Documents, FolderItems };

struct LegacyFolder {
    const char *path; // relative to the home folder
    Destination destination;
};

// Builds the path by joining adjacent string literals at compile time, so the argument has to be a
// literal. SKP_CONTAINER("app.lumeria") "Lumeria" becomes
// "Library/Containers/app.lumeria/Data/Library/Application Support/Lumeria".
#define SKP_CONTAINER(id) "Library/Containers/" id "/Data/Library/Application Support/"

// The four editions' sandbox containers, then the unsandboxed folders; processed in this order.
constexpr LegacyFolder kLegacyFolders[] = {
    {SKP_CONTAINER("app.lumeria.free") "Lumeria Free", Destination::Documents},
    {SKP_CONTAINER("app.lumeria") "Lumeria", Destination::Documents},
    {SKP_CONTAINER("app.skiffpane") "Skiffpane", Destination::Documents},
    {SKP_CONTAINER("app.skiffpane.free") "Skiffpane Free", Destination::Documents},
    {"Library/Mobile Documents/lumeria-notes/Documents", Destination::Documents},
    {"Library/Application Support/Lumeria", Destination::Documents},
    {"Library/Application Support/Lumeria Free", Destination::Documents},
    {SKP_CONTAINER("app.skiffpane") "Skiffpane Folders", Destination::FolderItems},
    {SKP_CONTAINER("app.skiffpane.free") "Skiffpane Free Folders", Destination::FolderItems},
    {SKP_CONTAINER("app.lumeria.free") "Lumeria Free Folders", Destination::FolderItems},
    {SKP_CONTAINER("app.lumeria") "Lumeria Folders", Destination::FolderItems},
    {"Library/Application Support/Skiffpane Folders", Destination::FolderItems},
    {"Library/Application Support/Skiffpane Free Folders", Destination::FolderItems},
};

#undef SKP_CONTAINER

bool moveItem(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    // isDir() follows links, so a link to a folder would pass for a folder without the second
    // test.
    if (info.isDir() && !info.isSymLink())
        return QDir().rename(from, to);
    return QFile::rename(from, to);
}

} // namespace

void KTDocumentController::migrateLegacyFolders()
{
    const QString home = userHomeFolderPath();
    for (const LegacyFolder &legacy : kLegacyFolders) {
        const QString folder = KTPath::appendingPathComponent(home, QString::fromUtf8(legacy.path));
        if (!QFileInfo::exists(folder))
            continue;
        // Without QDir::Hidden, dot files are not listed and stay behind. QDir::System adds broken
        // links, which would otherwise be left out.
        const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        // A legacy folder in use as one of ours would only move into itself.
        if (isSameFolder(folder, m_documentsFolderPath) || isSameFolder(folder, m_skpFolderPath))
            continue;
        const QString destination = legacy.destination == Destination::Documents ? m_documentsFolderPath : m_skpFolderPath;
        for (const QString &name : entries) {
            // Worked out right before each move, so that it takes account of the entries moved
            // just before.
            const QString target = KTPath::uniquePathForFolder(KTPath::appendingPathComponent(destination, name));
            // A failure is only logged and the loop goes on; the entry stays where it was and is
            // tried again at the next start.
            if (!moveItem(folder + u'/' + name, target))
                qCDebug(lcDocumentController).noquote()
                    << QStringLiteral("cannot move %1 from an earlier edition's folder").arg(folder + u'/' + name);
        }
    }
}
