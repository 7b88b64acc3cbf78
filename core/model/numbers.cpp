// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/numbers.h"

#include <QLocale>

#include <algorithm>

namespace DataModelNumbers {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype digitsFrom(QStringView text, qsizetype i)
{
    const qsizetype from = i;
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i;
    return i - from;
}

// The numeric prefix after white space, as ^\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)? matches it
// (ASCII white space and digits); empty when there is none. Scanned by hand: every note's record
// holds its numbers as strings, and a regular expression match costs more than the rest of the read.
QStringView numericPrefix(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype whole = digitsFrom(text, i);
    i += whole;
    if (i < n && text[i] == u'.') {
        const qsizetype fraction = digitsFrom(text, i + 1);
        if (whole > 0 || fraction > 0)
            i += 1 + fraction;
        else
            return {};
    } else if (whole == 0) {
        return {};
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        if (const qsizetype exponent = digitsFrom(text, j); exponent > 0)
            i = j + exponent;
    }
    return text.mid(start, i - start);
}

double leadingNumber(const QString &text)
{
    // The numeric prefix in the C locale; whatever follows it is ignored.
    const QStringView number = numericPrefix(text);
    if (number.isEmpty())
        return 0;
    bool ok = false;
    const double v = QLocale::c().toDouble(number, &ok);
    if (std::isfinite(v))
        return v;
    // An exponent past the double range: the sign is all that is left of it.
    return number.startsWith(u'-') ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

} // namespace

double numberValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double: {
        const double v = value.toDouble();
        return std::isfinite(v) ? v : 0.0;
    }
    case QJsonValue::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QJsonValue::String:
        return leadingNumber(value.toString());
    default:
        return 0.0;
    }
}

qint64 integerValue(const QJsonValue &value)
{
    // Integers written as such keep all 64 bits; a double would round 9223372036854775807.
    if (value.type() == QJsonValue::Double) {
        const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        if (exact != std::numeric_limits<qint64>::min() || value.toDouble() == double(exact))
            return exact;
    }
    const double v = std::trunc(numberValue(value));
    // 2^63 itself is past the range, so compare with the largest double below it.
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(v);
}

bool boolValue(const QJsonValue &value)
{
    return numberValue(value) != 0.0;
}

QString locationText(double v)
{
    if (!std::isfinite(v))
        v = 0;
    QString text = QString::number(v, 'f', 4);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QString text;
    text.reserve(encoded.size() + encoded.size() / 32);
    for (qsizetype i = 0; i < encoded.size(); i += 64) {
        if (i > 0)
            text += QLatin1String("\r\n");
        text += QLatin1String(encoded.mid(i, 64));
    }
    return text;
}

} // namespace DataModelNumbers
