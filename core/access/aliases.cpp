// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/access/aliases.h"

#include "core/access/ktaliassolver.h"
#include "core/userprompts.h"
#include "platform/data/bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace Aliases {

namespace {

// The override lives in a function-local static, built on first use, and is handed out by
// reference so setAccessTest can assign through it.
std::function<bool(const QString &)> &accessTest()
{
    static std::function<bool(const QString &)> test;
    return test;
}

// The raw destination of a symbolic link, as stored in it.
std::optional<QString> linkDestination(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and never report S_ISLNK.
    if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(name.constData(), buffer.data(), size_t(buffer.size()));
    if (length < 0)
        return std::nullopt;
    // readlink returns a byte count and adds no terminator, so the buffer is cut to that length
    // before decoding.
    buffer.truncate(length);
    return QFile::decodeName(buffer);
}

bool askForPermission()
{
    const platform::Bundle &bundle = platform::Bundle::main();
    const KTAlert question{bundle.localizedString(QStringLiteral("Not permitted")),
                           bundle.localizedString(QStringLiteral("Permission Dialogue Message")),
                           {bundle.localizedString(QStringLiteral("Yes")), bundle.localizedString(QStringLiteral("No"))}};
    // The answer is compared with 0, the place of "Yes" in the button list, so the button order
    // matters here.
    return UserPrompts::shared().ask(question) == 0;
}

} // namespace

bool isAlias(const QString &path)
{
    if (const std::optional<QString> destination = linkDestination(path); destination && *destination != path)
        return true;
    return getAliasPath(path).has_value();
}

bool isAccessible(const QString &path)
{
    // An empty function tests false, which is how clearing the override brings the POSIX check
    // back.
    if (accessTest())
        return accessTest()(path);
    return ::access(QFile::encodeName(path).constData(), R_OK) == 0;
}

std::optional<QString> getAliasPath(const QString &)
{
    return std::nullopt;
}

QString aliasResolved(const QString &path)
{
    return path;
}

QUrl aliasResolvedTest(const QUrl &url, QUrl *bookmark, bool showAlert)
{
    QString path = url.toLocalFile();
    if (const std::optional<QString> destination = linkDestination(path)) {
        // A relative destination counts from the link's own folder: /a/b/l holding "../c" becomes
        // /a/b/../c, cleaned to /a/c.
        path = QDir::isAbsolutePath(*destination)
                   ? *destination
                   : QDir::cleanPath(QFileInfo(path).absolutePath() + QLatin1Char('/') + *destination);
    }
    if (const std::optional<QString> target = getAliasPath(path))
        path = *target;
    const QUrl resolved = QUrl::fromLocalFile(path);
    if (isAccessible(path))
        return resolved;

    const QUrl grant = KTAliasSolver::shared().bookmarkedURLForPath(path);
    if (!grant.isEmpty()) {
        // bookmark may be null. It receives the granted folder, while the return value stays the
        // item's own URL; on every other route the caller's variable is left untouched.
        if (bookmark && QFileInfo::exists(grant.toLocalFile()))
            *bookmark = grant;
        return resolved;
    }
    if (!showAlert)
        return resolved;
    // Either answer leads to the empty URL below, so a caller must resolve again to benefit from
    // access given here.
    if (askForPermission())
        UserPrompts::shared().openFolderAccess(path);
    return {};
}

void setAccessTest(std::function<bool(const QString &)> test)
{
    accessTest() = std::move(test);
}

} // namespace Aliases
