// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The platform's logging category, and the short marked lines the application writes.
//
// Categories are named "skiffpane.<subsystem>", so QT_LOGGING_RULES="skiffpane.themes.debug=true"
// turns on one area. Each layer declares its own category beside its sources.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

namespace platform {

/// Writes "*** Error ***", followed by a blank and `text` when text is given, as a warning.
void logError(const QLoggingCategory &category, const QString &text = {});
/// Writes "** Writing error ***", followed by a blank and `text` when text is given, as a warning.
void logWritingError(const QLoggingCategory &category, const QString &text = {});
/// Writes "error <description>" as a warning (the line for an error value that came back).
void logErrorDescription(const QLoggingCategory &category, const QString &description);

// The same, taking a category as Q_DECLARE_LOGGING_CATEGORY declares it (logError(lcCore, ...)).
void logError(const QLoggingCategory &(*category)(), const QString &text = {});
void logWritingError(const QLoggingCategory &(*category)(), const QString &text = {});
void logErrorDescription(const QLoggingCategory &(*category)(), const QString &description);

/// The line logError() writes, for tests and for callers that assemble their own message.
[[nodiscard]] QString errorLine(const QString &text = {});
[[nodiscard]] QString writingErrorLine(const QString &text = {});
[[nodiscard]] QString errorDescriptionLine(const QString &description);

/// Formats a message as the program's log line: "<ISO time with ms> <level> <category>: <text>".
[[nodiscard]] QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &text);
/// Installs a message handler that writes formatLogLine() lines to stderr. Safe to call twice.
void installLogHandler();

} // namespace platform
