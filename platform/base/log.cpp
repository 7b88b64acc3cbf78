// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/log.h"

#include <QDateTime>

#include <atomic>
#include <cstdio>

// Builds the program's log lines and writes them to stderr. The error helpers compose a marked
// text and emit it as a Qt warning in the caller's category. Once installLogHandler() has run, Qt
// hands each message that its category lets through to handler(), which formats it with
// formatLogLine().
Q_LOGGING_CATEGORY(lcPlatform, "skiffpane.platform")

namespace platform {

namespace {

QString marked(const char *mark, const QString &text)
{
    QString line = QString::fromLatin1(mark);
    if (!text.isEmpty())
        line += u' ' + text;
    return line;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    // Reached only for a value outside the five cases, so the log line still gets a level word.
    return "log";
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The line and its newline go out in one fwrite() call, so messages from several threads do
    // not mix within a line.
    const QByteArray line = formatLogLine(type, context, text).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString errorLine(const QString &text)
{
    return marked("*** Error ***", text);
}

QString writingErrorLine(const QString &text)
{
    return marked("** Writing error ***", text);
}

QString errorDescriptionLine(const QString &description)
{
    return QStringLiteral("error ") + description;
}

void logError(const QLoggingCategory &category, const QString &text)
{
    // Without noquote(), QDebug would put the text in quotes and escape its special characters.
    qCWarning(category).noquote() << errorLine(text);
}

void logWritingError(const QLoggingCategory &category, const QString &text)
{
    qCWarning(category).noquote() << writingErrorLine(text);
}

void logErrorDescription(const QLoggingCategory &category, const QString &description)
{
    qCWarning(category).noquote() << errorDescriptionLine(description);
}

void logError(const QLoggingCategory &(*category)(), const QString &text)
{
    logError(category(), text);
}

void logWritingError(const QLoggingCategory &(*category)(), const QString &text)
{
    logWritingError(category(), text);
}

void logErrorDescription(const QLoggingCategory &(*category)(), const QString &description)
{
    logErrorDescription(category(), description);
}

QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // This is local time, written without a UTC offset.
    const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    // The context's category pointer may be null, and a QString built from it would leave the
    // field blank.
    const QString category = context.category ? QString::fromUtf8(context.category) : QStringLiteral("default");
    return time + u' ' + QLatin1StringView(levelName(type)) + u' ' + category + QStringLiteral(": ") + text;
}

void installLogHandler()
{
    static std::atomic<bool> installed{false};
    // exchange() returns the previous value, so only the first caller installs the handler, even
    // when two threads race.
    if (!installed.exchange(true))
        qInstallMessageHandler(handler);
}

} // namespace platform
