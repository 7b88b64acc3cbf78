// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Dates and times in a locale's own forms, through ICU: a date written by the locale's best pattern
// for a template of fields ("MMMdEEEE"), and the short time with where its day period ("PM") lies.
//
// Named for what it does: functions, with the value type they answer.

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace platform {

/// `date` written with the pattern `locale` prefers for the fields of `skeleton`.
[[nodiscard]] QString formatDateFromTemplate(const QDateTime &date, const QString &skeleton, const QLocale &locale);

struct FormattedTime {
    QString text;
    /// The day-period marker in `text` with the blank before it; empty when the locale writes none.
    qsizetype dayPeriodStart = 0;
    qsizetype dayPeriodLength = 0;
};

/// `date`'s time in the short style of `locale`.
[[nodiscard]] FormattedTime formatShortTime(const QDateTime &date, const QLocale &locale);

} // namespace platform
