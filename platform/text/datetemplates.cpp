// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/datetemplates.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ufieldpositer.h>

#include <memory>

namespace platform {

namespace {

// Formats dates and times through ICU's C interface, using fixed UTF-16 buffers of this many
// units. A template is first turned into the locale's best pattern, and a formatter opened on that
// pattern then writes the date. The short time uses the locale's own style and also asks ICU for
// field positions, from which the day-period marker is located. Both functions thread one status
// through their ICU calls and give an empty result once it reports failure.
constexpr int kCapacity = 256;

QByteArray icuLocale(const QLocale &locale)
{
    return locale.name().toLatin1();
}

// Both sides count milliseconds since the epoch. The QDateTime's own time zone is not carried
// over: the formatters are opened without a zone and so use ICU's default one.
UDate icuDate(const QDateTime &date)
{
    return UDate(date.toMSecsSinceEpoch());
}

// Borrows the string's buffer, so `s` must outlive the use of the pointer.
const UChar *utf16(const QString &s)
{
    return reinterpret_cast<const UChar *>(s.utf16());
}

// ICU may report the length it needed rather than the length it wrote; the clamp keeps the copy
// inside a kCapacity buffer.
QString fromUtf16(const UChar *s, int32_t length)
{
    return QString(reinterpret_cast<const QChar *>(s), qMax(0, qMin(length, kCapacity)));
}

struct FormatCloser {
    void operator()(UDateFormat *f) const { udat_close(f); }
};
using FormatPtr = std::unique_ptr<UDateFormat, FormatCloser>;

} // namespace

QString formatDateFromTemplate(const QDateTime &date, const QString &skeleton, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray id = icuLocale(locale);
    std::unique_ptr<UDateTimePatternGenerator, decltype(&udatpg_close)> generator(udatpg_open(id.constData(), &status),
                                                                               udatpg_close);
    if (U_FAILURE(status))
        return {};
    UChar pattern[kCapacity];
    const int32_t patternLength =
        udatpg_getBestPattern(generator.get(), utf16(skeleton), int32_t(skeleton.size()), pattern, kCapacity, &status);
    // A pattern longer than the buffer is reported as a failure and ends here.
    if (U_FAILURE(status))
        return {};
    FormatPtr format(udat_open(UDAT_PATTERN, UDAT_PATTERN, id.constData(), nullptr, 0, pattern, patternLength, &status));
    if (U_FAILURE(status))
        return {};
    UChar text[kCapacity];
    const int32_t length = udat_format(format.get(), icuDate(date), text, kCapacity, nullptr, &status);
    return U_FAILURE(status) ? QString() : fromUtf16(text, length);
}

FormattedTime formatShortTime(const QDateTime &date, const QLocale &locale)
{
    FormattedTime result;
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray id = icuLocale(locale);
    // The time style comes first and the date style second, so this writes a time with no date.
    FormatPtr format(udat_open(UDAT_SHORT, UDAT_NONE, id.constData(), nullptr, 0, nullptr, 0, &status));
    if (U_FAILURE(status))
        return result;
    std::unique_ptr<UFieldPositionIterator, decltype(&ufieldpositer_close)> fields(ufieldpositer_open(&status),
                                                                                   ufieldpositer_close);
    UChar text[kCapacity];
    const int32_t length = udat_formatForFields(format.get(), icuDate(date), text, kCapacity, fields.get(), &status);
    if (U_FAILURE(status))
        return result;
    result.text = fromUtf16(text, length);
    // The marker by its field, wherever the locale puts it (before the hour in Korean, after it in English).
    int32_t begin = 0, end = 0;
    for (int32_t field; (field = ufieldpositer_next(fields.get(), &begin, &end)) >= 0;) {
        // The end check keeps the at() calls below within the text.
        if (field != UDAT_AM_PM_FIELD || begin < 0 || end > result.text.size() || begin >= end)
            continue;
        // In "3:07 PM" the field spans 5 to 7; stepping back over the blank gives start 4 and
        // length 3.
        while (begin > 0 && result.text.at(begin - 1).isSpace())
            --begin;
        result.dayPeriodStart = begin;
        result.dayPeriodLength = end - begin;
        break;
    }
    return result;
}

} // namespace platform
