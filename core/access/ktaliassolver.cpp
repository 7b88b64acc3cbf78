// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/access/ktaliassolver.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "platform/files/bookmark.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcAccess, "skiffpane.core.access")

// The canonical form of a path that need not exist: its deepest existing ancestor resolved
// (links and all), the missing rest appended as written.
QString canonicalForm(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    while (true) {
        // canonicalFilePath is empty for a path that does not exist, which drives the climb to the
        // parent.
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            QString result = canonical;
            // Names were gathered deepest first, so they are put back in reverse. If /data/link
            // points to /srv/real, /data/link/new/x collects x, then new, and gives
            // /srv/real/new/x.
            for (auto it = missing.crbegin(); it != missing.crend(); ++it)
                result += (result.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + *it;
            return result;
        }
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        // With the last slash at 0, as in /new, only the root is left above, and the cleaned
        // absolute path is already the answer.
        if (slash <= 0)
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        missing.append(existing.mid(slash + 1));
        existing = existing.left(slash);
    }
}

// Not owned: whoever registers a solver keeps it alive, and its destructor clears this pointer.
KTAliasSolver *s_shared = nullptr;

} // namespace

KTAliasSolver &KTAliasSolver::shared()
{
    // qFatal ends the program, so callers never get a dangling or null reference from an
    // unregistered solver.
    if (!s_shared)
        qFatal("no shared KTAliasSolver registered: the program's composition root makes it first");
    return *s_shared;
}

void KTAliasSolver::setShared(KTAliasSolver *solver)
{
    s_shared = solver;
}

KTAliasSolver::KTAliasSolver(platform::UserDefaults *defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    loadGrants();
}

// Ends each access that startAccess began; the stored grants are not touched. The shared pointer
// is cleared only if it still names this object, so another registered solver survives.
KTAliasSolver::~KTAliasSolver()
{
    for (const Grant &grant : std::as_const(m_grants)) {
        if (!grant.accessedPath.isEmpty())
            platform::Bookmark::stopAccessing(grant.accessedPath);
    }
    if (s_shared == this)
        s_shared = nullptr;
}

void KTAliasSolver::loadGrants()
{
    const Settings settings(m_defaults ? *m_defaults : platform::UserDefaults::standard());
    const QVariant stored = settings.storedFolderGrants();
    // Nothing stored yet is an ordinary empty start, not damage, so m_damagedStore stays unset.
    if (!stored.isValid())
        return;
    QString error;
    const std::optional<QByteArray> data = platform::plistData(stored);
    const std::optional<QVariant> plist = data ? platform::readPropertyList(*data, &error) : std::nullopt;
    const std::optional<QVariantList> items = plist ? platform::plistArray(*plist) : std::nullopt;
    // Loading is all or nothing: one entry that is not data among three rejects all three.
    const bool allData = items && std::all_of(items->cbegin(), items->cend(), [](const QVariant &item) {
        return platform::plistData(item).has_value();
    });
    if (!allData) {
        // error is still empty when the property list was read but had the wrong shape, or when
        // the stored value was not data at all.
        if (error.isEmpty())
            error = QStringLiteral("not an array of bookmark data");
        qCWarning(lcAccess) << "The stored folder grants cannot be read; starting without them:" << error;
        // Kept in memory until storeGrants next succeeds in encoding a list; the settings are not
        // changed here.
        m_damagedStore = stored;
        return;
    }
    for (const QVariant &item : *items) {
        Grant grant{item.toByteArray(), {}};
        startAccess(grant);
        m_grants.append(grant);
    }
}

// A bookmark that does not resolve keeps an empty accessedPath, which tells the destructor and
// removeGrants that there is no access to stop. The grant itself stays in the list and is written
// back with the rest.
void KTAliasSolver::startAccess(Grant &grant)
{
    if (const std::optional<platform::ResolvedBookmark> resolved = platform::Bookmark::resolve(grant.data)) {
        platform::Bookmark::startAccessing(resolved->path);
        grant.accessedPath = resolved->path;
    }
}

// Writes the whole list each time, so m_grants must be up to date before the call.
void KTAliasSolver::storeGrants()
{
    Settings settings(m_defaults ? *m_defaults : platform::UserDefaults::standard());
    QVariantList items;
    for (const Grant &grant : std::as_const(m_grants))
        items.append(grant.data);
    QString error;
    const std::optional<QByteArray> data = platform::writePropertyList(items, platform::PlistFormat::Binary, &error);
    // Returning here leaves both the stored value and m_damagedStore as they were.
    if (!data) {
        qCWarning(lcAccess) << "The folder grants cannot be encoded; kept for this run only:" << error;
        return;
    }
    if (m_damagedStore) {
        // What could not be read is set aside, not lost, before the first replacement.
        settings.setDamagedFolderGrants(*m_damagedStore);
        // Cleared so that later stores do not set the same value aside again.
        m_damagedStore.reset();
    }
    settings.setFolderGrants(*data);
}

int KTAliasSolver::addGrantsForPaths(const QStringList &paths)
{
    int added = 0;
    for (const QString &path : paths) {
        QString error;
        const std::optional<QByteArray> data = platform::Bookmark::create(path, &error);
        if (!data) {
            qCDebug(lcAccess) << "Not granting" << path << ":" << error;
            // One failing path does not stop the others; it is only left out of the returned
            // count.
            continue;
        }
        Grant grant{*data, {}};
        startAccess(grant);
        m_grants.append(grant);
        ++added;
    }
    // Stored and signalled once after the loop, whatever the count, so receivers of grantsChanged
    // see the finished list.
    storeGrants();
    Q_EMIT grantsChanged();
    return added;
}

QUrl KTAliasSolver::bookmarkedURLForPath(const QString &path) const
{
    for (const Grant &grant : m_grants) {
        // Resolved afresh on each call rather than read from accessedPath, so the current location
        // decides. The first covering grant in list order wins.
        const std::optional<platform::ResolvedBookmark> resolved = platform::Bookmark::resolve(grant.data);
        if (resolved && pathIsCovered(path, resolved->path))
            return QUrl::fromLocalFile(resolved->path);
    }
    return {};
}

bool KTAliasSolver::pathIsCovered(const QString &path, const QString &grant)
{
    if (path.isEmpty() || grant.isEmpty())
        return false;
    const QString item = canonicalForm(path);
    const QString folder = canonicalForm(grant);
    // The root needs its own case, since adding a slash would give "//", which no canonical path
    // starts with.
    if (folder == QLatin1String("/"))
        return true;
    // The added slash keeps the match to whole names: /home/Doc covers /home/Doc/x but not
    // /home/Docs/x.
    return item == folder || item.startsWith(folder + QLatin1Char('/'));
}

// Same order as m_grants, so an index into this list is a position removeGrants accepts, until the
// grants next change.
QList<QByteArray> KTAliasSolver::bookmarks() const
{
    QList<QByteArray> result;
    for (const Grant &grant : m_grants)
        result.append(grant.data);
    return result;
}

QStringList KTAliasSolver::documentControllerFolderItems()
{
    QStringList folders;
    KTDocumentController *controller = KTDocumentController::sharedDocumentController();
    if (!controller)
        return folders;
    for (KTDocument *document : controller->ktDocuments()) {
        if (document->fileType() != FolderDocumentType || !document->model())
            continue;
        // A folder that no longer resolves still has its row ("Unknown").
        folders.append(document->model()->folderURL().toLocalFile());
    }
    return folders;
}

// Taken by value because the list is sorted and thinned here.
void KTAliasSolver::removeGrants(QList<int> positions)
{
    if (positions.isEmpty())
        return;
    // Highest position first, so each removal leaves the smaller positions valid: {1, 3, 1}
    // becomes 3, 1. The sort also puts duplicates side by side, as std::unique needs.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const int position : std::as_const(positions)) {
        if (position < 0 || position >= m_grants.size())
            continue;
        const Grant grant = m_grants.takeAt(position);
        if (!grant.accessedPath.isEmpty())
            platform::Bookmark::stopAccessing(grant.accessedPath);
    }
    storeGrants();
    Q_EMIT grantsChanged();
}
