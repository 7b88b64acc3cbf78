// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktpath.h"

#include <QFile>

#include <sys/stat.h>

namespace KTPath {

namespace {

// Any directory entry makes a name taken, a dangling symbolic link included: a file created at such
// a path would be written wherever the link points. Errors other than "no such entry" (too long a
// name, a folder we may not search) leave the name free for the caller's create to report, rather
// than looping for ever over candidates that all fail the same way.
bool entryExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString withoutTrailingSeparators(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    return path.left(end);
}

bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

int sign(qsizetype v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Compares two runs of decimal digits by value, with no limit on their length.
int compareDigitRuns(QStringView a, QStringView b)
{
    auto significant = [](QStringView run) {
        qsizetype i = 0;
        while (i < run.size() && run[i] == u'0')
            ++i;
        return run.mid(i);
    };
    const QStringView x = significant(a);
    const QStringView y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return sign(x.compare(y, Qt::CaseSensitive));
}

QString trimmed(const QString &string, QStringView startSet, QStringView endSet)
{
    qsizetype begin = 0;
    qsizetype end = string.size();
    while (begin < end && startSet.contains(string[begin]))
        ++begin;
    while (end > begin && endSet.contains(string[end - 1]))
        --end;
    return string.mid(begin, end - begin);
}

} // namespace

QString lastPathComponent(const QString &path)
{
    const QString p = withoutTrailingSeparators(path);
    if (p == QLatin1String("/"))
        return p;
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

QString pathExtension(const QString &path)
{
    const QString last = lastPathComponent(path);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot < 0 ? QString() : last.mid(dot + 1);
}

QString appendingPathComponent(const QString &path, const QString &component)
{
    qsizetype start = 0;
    while (start < component.size() && component[start] == u'/')
        ++start;
    const QString tail = component.mid(start);
    if (path.isEmpty())
        return tail;
    const QString head = withoutTrailingSeparators(path);
    return head.endsWith(u'/') ? head + tail : head + u'/' + tail;
}

QString uniquePathForFolder(const QString &path)
{
    if (!entryExists(path))
        return path;
    const QString base = withoutTrailingSeparators(path);
    const QString extension = pathExtension(base);
    const QString stem = extension.isEmpty() ? base : base.chopped(extension.size() + 1);
    for (qint64 n = 2;; ++n) {
        QString candidate = stem + u'-' + QString::number(n);
        if (!extension.isEmpty())
            candidate += u'.' + extension;
        if (!entryExists(candidate))
            return candidate;
    }
}

QString uniqueFilenameForFolder(const QString &name, const QString &folder)
{
    return lastPathComponent(uniquePathForFolder(appendingPathComponent(folder, name)));
}

QString safeFilename(const QString &name)
{
    QString out = name;
    out.replace(u':', u' ').replace(u'/', u' ').replace(u'\\', u' ');
    // Line feeds go before the leading-dot test: "\n.x" must not become the hidden file ".x".
    out.remove(u'\n');
    if (out.startsWith(u'.'))
        out.prepend(u' ');
    return out;
}

QString folderPath(const QString &path)
{
    return path.chopped(lastPathComponent(path).size());
}

int compareNumerically(const QString &string, const QString &other)
{
    if (&string == &other)
        return 0;
    qsizetype i = 0;
    qsizetype j = 0;
    const qsizetype n = string.size();
    const qsizetype m = other.size();
    for (;;) {
        while (i < n && j < m && string[i] == other[j] && !isDigit(string[i])) {
            ++i;
            ++j;
        }
        if (i >= n || j >= m)
            return sign((n - i) - (m - j));
        const QChar a = string[i];
        const QChar b = other[j];
        if (!isDigit(a) || !isDigit(b))
            return a.unicode() < b.unicode() ? -1 : 1;
        // Digit runs compare by value without a 64-bit limit, so 20-digit numbers still sort in order.
        qsizetype ie = i;
        while (ie < n && isDigit(string[ie]))
            ++ie;
        qsizetype je = j;
        while (je < m && isDigit(other[je]))
            ++je;
        if (const int c = compareDigitRuns(QStringView(string).mid(i, ie - i), QStringView(other).mid(j, je - j)))
            return c;
        i = ie;
        j = je;
    }
}

int comparForFontFamilyName(const QString &string, const QString &other)
{
    const bool dotted = string.startsWith(u'.');
    const bool otherDotted = other.startsWith(u'.');
    if (dotted != otherDotted)
        return dotted ? 1 : -1;
    return sign(string.compare(other, Qt::CaseSensitive));
}

StringRange fullRange(const QString &string)
{
    return {0, string.size()};
}

std::uint32_t reverseLocation(const QString &string, std::uint32_t i)
{
    return static_cast<std::uint32_t>(string.size()) - 1u - i;
}

QString omitSpacesReturnsAndCommaAtBothEnds(const QString &string)
{
    return trimmed(string, u" ,\n", u" ,\n");
}

QString omitSpacesAtBothEnds(const QString &string)
{
    return trimmed(string, u" \uFFFC", u" ");
}

} // namespace KTPath
