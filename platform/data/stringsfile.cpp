// SPDX-License-Identifier: GPL-3.0-or-later
// String tables: the old-style "key" = "value"; form, or a property-list dictionary of strings.
#include "platform/data/bundle.h"
#include "platform/data/propertylist.h"

#include <QStringDecoder>

namespace platform {

namespace {

// Turns the bytes of a string table into a hash from key to value. parseStringsFile looks at how
// the data begins: a property list goes through readPropertyList, and other data is decoded by
// decodeText and handed to a StringsParser, which walks the text once. The parser's methods share
// the cursor m_pos: parse drives the loop, the skip and read helpers move the cursor on, and fail
// turns it into a line number. Both routes give a whole table or nullopt, not a partial one. A
// parser serves one parse, because the cursor is not rewound.
class StringsParser
{
public:
    explicit StringsParser(const QString &text) : m_text(text) {}

    std::optional<QHash<QString, QString>> parse(QString *error)
    {
        QHash<QString, QString> table;
        for (;;) {
            if (!skipSpaceAndComments())
                return fail(error, QStringLiteral("unterminated comment"));
            // The text may end only here, between entries. After a key or value, the end fails the
            // ';' test below, so the last entry needs its semicolon too.
            if (atEnd())
                return table;
            QString key;
            if (!readToken(key))
                return fail(error, m_problem.isEmpty() ? QStringLiteral("expected a key") : m_problem);
            if (!skipSpaceAndComments())
                return fail(error, QStringLiteral("unterminated comment"));
            QString value = key; // "key"; alone maps the key to itself
            if (peek() == u'=') {
                ++m_pos;
                if (!skipSpaceAndComments())
                    return fail(error, QStringLiteral("unterminated comment"));
                if (!readToken(value))
                    return fail(error, m_problem.isEmpty() ? QStringLiteral("expected a value") : m_problem);
                if (!skipSpaceAndComments())
                    return fail(error, QStringLiteral("unterminated comment"));
            }
            if (peek() != u';')
                return fail(error, QStringLiteral("expected ';'"));
            ++m_pos;
            // A repeated key replaces the earlier entry, so the last one in the text wins.
            table.insert(key, value);
        }
    }

private:
    [[nodiscard]] bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this answers a null QChar, which equals none of the characters the parser tests
    // for, so callers can look ahead without a bounds check.
    [[nodiscard]] QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }

    std::nullopt_t fail(QString *error, const QString &what) const
    {
        if (error) {
            const qsizetype line = m_text.left(std::min(m_pos, m_text.size())).count(u'\n') + 1;
            *error = QStringLiteral("%1 at line %2").arg(what).arg(line);
        }
        return std::nullopt;
    }

    // False only for a /* comment that never ends.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++m_pos;
            } else if (c == u'/' && peek(1) == u'*') {
                const qsizetype end = m_text.indexOf(QStringLiteral("*/"), m_pos + 2);
                if (end < 0)
                    return false;
                m_pos = end + 2;
            } else if (c == u'/' && peek(1) == u'/') {
                const qsizetype end = m_text.indexOf(u'\n', m_pos + 2);
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    static bool isUnquotedChar(QChar c)
    {
        return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'.' || c == u':' || c == u'/'
               || c == u'-';
    }

    bool readToken(QString &out)
    {
        out.clear();
        if (peek() == u'"')
            return readQuoted(out);
        while (!atEnd() && isUnquotedChar(peek())) {
            // "//" starts a comment even right after a word.
            if (peek() == u'/' && (peek(1) == u'/' || peek(1) == u'*'))
                break;
            out += peek();
            ++m_pos;
        }
        // An empty unquoted word is a failure that leaves m_problem empty, so parse supplies its
        // own "expected" message. A quoted "" succeeds in readQuoted and is a valid key or value.
        return !out.isEmpty();
    }

    static int hexValue(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    }

    bool readQuoted(QString &out)
    {
        const qsizetype start = m_pos;
        ++m_pos; // opening quote
        while (!atEnd()) {
            const QChar c = peek();
            ++m_pos;
            if (c == u'"')
                return true;
            if (c != u'\\') {
                out += c;
                continue;
            }
            // A backslash as the last character escapes nothing and counts as an unterminated
            // string.
            if (atEnd())
                break;
            const QChar e = peek();
            ++m_pos;
            switch (e.unicode()) {
            case u'n': out += u'\n'; break;
            case u't': out += u'\t'; break;
            case u'r': out += u'\r'; break;
            case u'a': out += u'\a'; break;
            case u'b': out += u'\b'; break;
            case u'f': out += u'\f'; break;
            case u'v': out += u'\v'; break;
            case u'U':
            case u'u': {
                // Up to four hex digits: one UTF-16 unit (pairs are written as two escapes).
                int value = 0;
                int digits = 0;
                // Stops early at the first character that is not a hex digit, or at the end of the
                // text, where hexValue gives -1. For \U00e9 the value runs 0, 0, 14, then 14 * 16
                // + 9 = 233.
                while (digits < 4 && hexValue(peek()) >= 0) {
                    value = value * 16 + hexValue(peek());
                    ++m_pos;
                    ++digits;
                }
                if (digits == 0) {
                    m_problem = QStringLiteral("\\U without hex digits");
                    return false;
                }
                out += QChar(static_cast<char16_t>(value));
                break;
            }
            default:
                if (e >= u'0' && e <= u'7') {
                    int value = e.unicode() - u'0';
                    // Two more octal digits at most: \101 runs 1, 8, 65, which is 'A'. The
                    // largest, \777, is 511 and fits one UTF-16 unit.
                    for (int i = 0; i < 2 && peek() >= u'0' && peek() <= u'7'; ++i, ++m_pos)
                        value = value * 8 + (peek().unicode() - u'0');
                    out += QChar(static_cast<char16_t>(value));
                } else {
                    out += e; // \" \\ \' and any other character stand for themselves
                }
                break;
            }
        }
        // Back to the opening quote, so that fail reports the line where the string began and not
        // the end of the text.
        m_pos = start;
        m_problem = QStringLiteral("unterminated string");
        return false;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    QString m_problem;
};

std::optional<QString> decodeText(const QByteArray &data, QString *error)
{
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    qsizetype skip = 0;
    if (data.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        skip = 2;
    } else if (data.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        skip = 2;
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    }
    // Stateless makes a sequence cut off at the end of the data an error, where a stateful decoder
    // would wait for more input.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is assigned to a string. With auto here, hasError()
    // would be asked before any decoding had happened.
    QString text = decoder.decode(QByteArrayView(data).sliced(skip));
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("not valid UTF-8 or UTF-16 text");
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<QHash<QString, QString>> parseStringsFile(const QByteArray &data, QString *error)
{
    // A property-list table (XML or binary) is a dictionary of strings.
    const QByteArray head = data.left(64).trimmed();
    // An old-style key cannot begin with '<', so these prefixes take no valid table away from
    // StringsParser.
    if (data.startsWith("bplist") || head.startsWith("<?xml") || head.startsWith("<plist")
        || head.startsWith("<!DOCTYPE")) {
        QString plistError;
        const auto root = readPropertyList(data, &plistError);
        const auto dict = root ? plistDict(*root) : std::nullopt;
        // An unreadable list and a list with another root both end here; root tells which message
        // applies.
        if (!dict) {
            if (error)
                *error = root ? QStringLiteral("property-list table is not a dictionary") : plistError;
            return std::nullopt;
        }
        QHash<QString, QString> table;
        for (auto it = dict->cbegin(); it != dict->cend(); ++it) {
            const auto value = plistString(it.value());
            if (!value) {
                if (error)
                    *error = QStringLiteral("value of \"%1\" is not a string").arg(it.key());
                return std::nullopt;
            }
            table.insert(it.key(), *value);
        }
        return table;
    }
    const auto text = decodeText(data, error);
    if (!text)
        return std::nullopt;
    return StringsParser(*text).parse(error);
}

} // namespace platform
