// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/desktopentry.h"
#include "platform/base/filetypes.h"

#include "platform/base/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QUrl>

namespace platform {

namespace {

// Finds the applications for a file and starts one of them on it. applicationsForFile() takes the
// file's MIME type with its aliases and ancestors, collects the installed entries through read(),
// merges in the mimeapps.list associations and returns a default and the others. open() turns the
// chosen entry's Exec line into an argument vector with execArguments() and passes it to the
// launcher held in this function's static, or to QProcess::startDetached when none is set. Entries
// and lists are read afresh on each call, so that launcher is the only state kept between calls.
DesktopEntry::Launcher &launcherSlot()
{
    static DesktopEntry::Launcher launcher;
    return launcher;
}

using Group = QHash<QString, QString>;

/// The groups of a key file; keys with a locale ("Name[de]") are left out.
QHash<QString, Group> readKeyFile(const QString &path)
{
    QHash<QString, Group> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    QString current;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=", lines with an empty key ("=" at 0) and whatever stands before
        // the first group header.
        if (eq <= 0 || current.isEmpty())
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.contains(u'['))
            continue;
        Group &group = groups[current];
        // The first value of a repeated key stands, also when its group header turns up a second
        // time and leads back to the same group.
        if (!group.contains(key))
            group.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

/// The escapes of a string value: \s \n \t \r \\ (others stay as they are for the Exec rules).
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as text.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        // The backslash stays with a character not listed here, so that execArguments() can still
        // resolve the pair: \" passes through as two characters and becomes a plain quote there.
        default: out += c; out += n; break;
        }
    }
    return out;
}

QStringList splitList(const QString &value)
{
    // Splitting drops the empty piece after a closing ";", and removeAll() drops the pieces that
    // held only spaces: "a; ;b;" gives a and b.
    QStringList items = value.split(u';', Qt::SkipEmptyParts);
    for (QString &item : items)
        item = item.trimmed();
    items.removeAll(QString());
    return items;
}

QStringList envDirs(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    // A variable that is set but empty takes the fallback, the same as one that is not set.
    QStringList dirs = (value.isEmpty() ? fallback : value).split(u':', Qt::SkipEmptyParts);
    return dirs;
}

QString envHome(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QDir::homePath() + fallback : value;
}

/// The folders holding application entries, most important first.
QStringList applicationDirs()
{
    // The user's own folder has to stay first: installedApplications() keeps the first entry it
    // meets for an id, which lets a user's copy override a system one.
    QStringList dirs{envHome("XDG_DATA_HOME", QStringLiteral("/.local/share"))};
    dirs += envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (QString &dir : dirs)
        dir += QStringLiteral("/applications");
    return dirs;
}

/// The mimeapps.list files, most important first.
QStringList mimeappsFiles()
{
    QStringList files{envHome("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/mimeapps.list")};
    for (const QString &dir : envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        files << dir + QStringLiteral("/mimeapps.list");
    // The lists beside the entries come after the configuration ones, so a default named here
    // counts only when no earlier file names an installed application.
    for (const QString &dir : applicationDirs())
        files << dir + QStringLiteral("/mimeapps.list");
    return files;
}

/// Every installed application by desktop file id; the first folder that has an id wins.
QList<DesktopApplication> installedApplications()
{
    QList<DesktopApplication> apps;
    QSet<QString> seen;
    for (const QString &dir : applicationDirs()) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        // The iterator promises no order. Sorting keeps the result the same from call to call, and
        // also settles which file wins when two paths in one folder lead to the same id.
        paths.sort();
        for (const QString &path : paths) {
            QString id = QDir(dir).relativeFilePath(path);
            // A subfolder becomes part of the id: tools/edit.desktop gives tools-edit.desktop, the
            // form the mimeapps.list files refer to.
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            // The id is taken before the entry is read, so an entry that read() turns down, such
            // as one with Hidden=true, still masks the entry of the same id in a later folder.
            seen.insert(id);
            if (std::optional<DesktopApplication> app = DesktopEntry::read(path, id))
                apps << *app;
        }
    }
    return apps;
}

} // namespace

namespace DesktopEntry {

std::optional<DesktopApplication> read(const QString &path, const QString &id)
{
    const QHash<QString, Group> groups = readKeyFile(path);
    const auto entry = groups.constFind(QStringLiteral("Desktop Entry"));
    if (entry == groups.cend())
        return std::nullopt;
    const Group &g = *entry;
    // An entry that leaves out Type passes as an application; one that names another type is
    // refused.
    if (g.value(QStringLiteral("Type"), QStringLiteral("Application")) != QLatin1String("Application")
        || g.value(QStringLiteral("Hidden")) == QLatin1String("true") || g.value(QStringLiteral("Exec")).isEmpty())
        return std::nullopt;
    DesktopApplication app;
    app.id = id.isEmpty() ? QFileInfo(path).fileName() : id;
    app.path = path;
    app.name = unescapeValue(g.value(QStringLiteral("Name")));
    // This is the first of two rounds of unescaping. Four backslashes in the file become two here,
    // and execArguments() turns those into one.
    app.exec = unescapeValue(g.value(QStringLiteral("Exec")));
    app.icon = unescapeValue(g.value(QStringLiteral("Icon")));
    app.mimeTypes = splitList(g.value(QStringLiteral("MimeType")));
    return app;
}

std::optional<QStringList> execArguments(const QString &exec, const QString &filePath, const DesktopApplication &app,
                                         QString *error)
{
    const auto fail = [error](const QString &reason) -> std::optional<QStringList> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    // First the words, with quoting resolved; a word remembers whether it was quoted, since field
    // codes inside quotes are not expanded.
    struct Word {
        QString text;
        // Grows in step with text, one flag for each character, because the expansion below looks
        // up both by the same index.
        QList<bool> literal; // per character: came from quotes or an escape
    };
    QList<Word> words;
    Word word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (!quoted && (c == u' ' || c == u'\t' || c == u'\n')) {
            if (inWord)
                words << word;
            word = {};
            inWord = false;
            continue;
        }
        // Set before the character is examined, so that a bare pair of quotes still counts as a
        // word and gives an empty argument.
        inWord = true;
        if (c == u'"') {
            // Quotes switch the state without ending the word, so a"b c"d is the single word "ab
            // cd".
            quoted = !quoted;
        } else if (c == u'\\') {
            // An escaped character is taken as it is, in quotes or out.
            if (i + 1 == exec.size())
                return fail(QStringLiteral("a backslash ends the command line"));
            word.text += exec.at(++i);
            word.literal << true;
        } else {
            word.text += c;
            word.literal << quoted;
        }
    }
    if (quoted)
        return fail(QStringLiteral("a quotation is not closed"));
    if (inWord)
        words << word;
    if (words.isEmpty())
        return fail(QStringLiteral("the command line is empty"));

    const QString url = QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded);
    bool fileGiven = false;
    QStringList args;
    for (const Word &w : std::as_const(words)) {
        // %i and the list codes stand alone.
        if (w.text.size() == 2 && !w.literal.at(0) && w.text.at(0) == u'%') {
            const QChar code = w.text.at(1);
            if (code == u'i') {
                // Alone, this code gives two arguments, or none when the entry has no icon, which
                // the one-word expansion below could not produce.
                if (!app.icon.isEmpty())
                    args << QStringLiteral("--icon") << app.icon;
                continue;
            }
            if (code == u'F' || code == u'U') {
                // One file is opened per call, so a list code comes down to a single argument.
                args << (code == u'F' ? filePath : url);
                fileGiven = true;
                continue;
            }
        }
        QString out;
        bool dropped = false;
        for (qsizetype i = 0; i < w.text.size(); ++i) {
            const QChar c = w.text.at(i);
            // A percent sign is plain text when it was quoted or escaped, and also when it is the
            // last character of the word.
            if (c != u'%' || w.literal.at(i) || i + 1 == w.text.size()) {
                out += c;
                continue;
            }
            const QChar code = w.text.at(++i);
            switch (code.unicode()) {
            case '%': out += u'%'; break;
            case 'f': case 'F': out += filePath; fileGiven = true; break;
            case 'u': case 'U': out += url; fileGiven = true; break;
            case 'c': out += app.name; break;
            case 'k': out += app.path; break;
            // These give no text, and neither does %i when it is only part of a longer word.
            case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': case 'i': dropped = true; break;
            default: return fail(QStringLiteral("unknown field code %%%1").arg(code));
            }
        }
        // A word that held nothing but dropped codes disappears, while one written as an empty
        // pair of quotes is kept: "%d" gives no argument, "x%d" gives "x".
        if (!(dropped && out.isEmpty()))
            args << out;
    }
    // Only the file and URL codes count as giving the file; %c and %k do not. "edit --new" on
    // /tmp/a becomes edit, --new, /tmp/a.
    if (!fileGiven)
        args << filePath;
    return args;
}

FileApplications applicationsForFile(const QString &filePath)
{
    const QMimeType type = fileTypeByContents(filePath);
    // The order is the ranking used further down: the type itself, then its aliases, then its
    // ancestors, so that closer matches come first.
    QStringList types{type.name()};
    for (const QString &alias : type.aliases())
        types << alias;
    for (const QString &parent : type.allAncestors())
        types << parent;

    const QList<DesktopApplication> installed = installedApplications();
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < installed.size(); ++i)
        byId.insert(installed.at(i).id, i);

    QStringList defaults;
    QStringList added;
    QSet<QString> removed;
    // The files come most important first, so a removal holds back additions made by later files
    // but leaves those an earlier file has already made.
    for (const QString &file : mimeappsFiles()) {
        const QHash<QString, Group> groups = readKeyFile(file);
        for (const QString &t : std::as_const(types)) {
            defaults += splitList(groups.value(QStringLiteral("Default Applications")).value(t));
            for (const QString &id : splitList(groups.value(QStringLiteral("Added Associations")).value(t)))
                if (!removed.contains(id))
                    added << id;
            for (const QString &id : splitList(groups.value(QStringLiteral("Removed Associations")).value(t)))
                removed.insert(id);
        }
    }

    FileApplications result;
    QSet<QString> seen;
    // Defaults that are not installed are passed over; the first installed one wins.
    for (const QString &id : std::as_const(defaults)) {
        if (byId.contains(id)) {
            result.defaultApplication = installed.at(byId.value(id));
            seen.insert(id);
            break;
        }
    }
    // The default is already in seen, which keeps it out of the others. The same set drops an
    // application that is met again through a second type.
    const auto take = [&](const DesktopApplication &app) {
        if (seen.contains(app.id))
            return;
        seen.insert(app.id);
        result.others << app;
    };
    // Explicit additions rank before the applications that merely declare the type. They are not
    // checked against removed again, as that was done while collecting them.
    for (const QString &id : std::as_const(added))
        if (byId.contains(id))
            take(installed.at(byId.value(id)));
    // Types form the outer loop so that applications for the exact type come before those that
    // only declare an ancestor. Within one type the order is that of the application folders.
    for (const QString &t : std::as_const(types))
        for (const DesktopApplication &app : installed)
            if (app.mimeTypes.contains(t) && !removed.contains(app.id))
                take(app);
    // Without a default of its own, the first application for the type stands in for it.
    if (!result.defaultApplication && !result.others.isEmpty())
        result.defaultApplication = result.others.takeFirst();
    return result;
}

void setLauncherForTesting(Launcher launcher)
{
    // An empty launcher brings back the real start, since open() tests whether the slot holds a
    // function.
    launcherSlot() = std::move(launcher);
}

bool open(const DesktopApplication &app, const QString &filePath, QString *error)
{
    // Collected locally so that the log line has the reason even when the caller passes no error.
    QString reason;
    const std::optional<QStringList> args = execArguments(app.exec, filePath, app, &reason);
    if (!args) {
        if (error)
            *error = reason;
        qCWarning(lcPlatform).noquote() << QStringLiteral("cannot open %1 with %2: %3").arg(filePath, app.id, reason);
        return false;
    }
    // execArguments() puts the file in for a code or appends it, so with a non-empty path there is
    // at least one entry to take as the program.
    const QString program = args->first();
    const QStringList rest = args->mid(1);
    const bool started = launcherSlot() ? launcherSlot()(program, rest) : QProcess::startDetached(program, rest);
    if (!started) {
        if (error)
            *error = QStringLiteral("%1 did not start").arg(program);
        qCWarning(lcPlatform).noquote() << QStringLiteral("cannot open %1 with %2: %3 did not start").arg(filePath, app.id, program);
    }
    return started;
}

} // namespace DesktopEntry

} // namespace platform
