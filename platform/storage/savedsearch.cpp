// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/savedsearch.h"

#include "platform/data/propertylist.h"
#include "platform/storage/wildcardpattern.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStorageInfo>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace platform {

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// The type picks the comparison path in compareAttribute: Number and Date values are compared as
// doubles, Text as one folded string, and TextList element by element.
enum class ValueType { Text, Number, Date, TextList };

struct AttributeInfo {
    const char *name;
    MetadataAttribute attribute;
    ValueType type;
};

// Both the parser, which looks a row up by name, and typeOf, which looks it up by attribute, read
// this table. A new attribute needs a row here: without one its name parses as unknown. The names
// are matched exactly, case included.
constexpr AttributeInfo kAttributes[] = {
    {"kMDItemFSName", MetadataAttribute::FSName, ValueType::Text},
    {"kMDItemDisplayName", MetadataAttribute::DisplayName, ValueType::Text},
    {"kMDItemFSSize", MetadataAttribute::FSSize, ValueType::Number},
    {"kMDItemFSCreationDate", MetadataAttribute::FSCreationDate, ValueType::Date},
    {"kMDItemFSContentChangeDate", MetadataAttribute::FSContentChangeDate, ValueType::Date},
    {"kMDItemContentModificationDate", MetadataAttribute::ContentModificationDate, ValueType::Date},
    {"kMDItemContentCreationDate", MetadataAttribute::ContentCreationDate, ValueType::Date},
    {"kMDItemLastUsedDate", MetadataAttribute::LastUsedDate, ValueType::Date},
    {"kMDItemContentType", MetadataAttribute::ContentType, ValueType::Text},
    {"kMDItemContentTypeTree", MetadataAttribute::ContentTypeTree, ValueType::TextList},
    {"kMDItemKind", MetadataAttribute::Kind, ValueType::Text},
    {"_kMDItemGroupId", MetadataAttribute::GroupId, ValueType::Number},
    {"kMDItemUserTags", MetadataAttribute::UserTags, ValueType::TextList},
    {"kMDItemFinderComment", MetadataAttribute::FinderComment, ValueType::Text},
    {"kMDItemTextContent", MetadataAttribute::TextContent, ValueType::Text},
};

// What * and ** compare.
constexpr MetadataAttribute kTextAttributes[] = {
    MetadataAttribute::FSName,      MetadataAttribute::Kind,          MetadataAttribute::ContentType,
    MetadataAttribute::ContentTypeTree, MetadataAttribute::UserTags, MetadataAttribute::FinderComment,
    MetadataAttribute::TextContent,
};

ValueType typeOf(MetadataAttribute attribute)
{
    for (const AttributeInfo &info : kAttributes) {
        if (info.attribute == attribute)
            return info.type;
    }
    // An attribute without a row in the table is handled as plain text.
    return ValueType::Text;
}

enum class TimeKind { Now, Today, Yesterday, ThisWeek, ThisMonth, ThisYear, Iso };

} // namespace

// A $time value as written in the query, before it is tied to a clock. Parsing stores these and
// resolveTimes turns them into seconds later, so one parsed query can be evaluated on different
// days.
struct SavedSearch::TimeValue {
    TimeKind kind = TimeKind::Now;
    // The unit follows the kind: seconds for Now, days for Today and Yesterday, then weeks, months
    // and years. Iso does not use it.
    double offset = 0;
    double iso = 0; ///< seconds since 1970 of an $time.iso value
};

// One node of the parsed query tree. Not has one child, And and Or have at least two because the
// parser unwraps single operands. Compare uses target, attribute, op and value; Range uses value
// and high as its two ends and ignores op.
struct SavedSearch::Node {
    enum class Kind { True, False, Not, And, Or, Compare, Range } kind = Kind::True;
    std::vector<Node> children;
    // AnyText stands for * and ** on the left of an operator. Unknown lets a query with an
    // unsupported attribute still parse; such a node then evaluates to false.
    enum class Target { Attribute, AnyText, Unknown } target = Target::Attribute;
    MetadataAttribute attribute = MetadataAttribute::FSName;
    Op op = Op::Eq;
    struct Value {
        enum class Type { Text, Number, Time } type = Type::Text;
        QString text;     ///< unescaped
        double number = 0;
        // The index is shared with the vector that resolveTimes returns, so both vectors must keep
        // the same order. The default of -1 makes numberOf return NaN.
        int time = -1;    ///< index into the times
        // Set for Text values only. It carries the folding and word flags, and compareAttribute
        // folds the item's text with the same flags before comparing.
        WildcardPattern pattern;
    };
    Value value, high;
};

namespace {

using Node = SavedSearch::Node;
using Value = Node::Value;

// Recursive descent parser with one method per precedence level: orExpression calls andExpression,
// which calls unary, which calls primary or goes back to orExpression for parentheses. Failure is
// signalled twice, by an empty result or false and by m_error, and the first failure ends the
// whole parse. An instance is good for one call of parse, since position, depth and counters are
// not reset.
class Parser
{
public:
    // The text is held by reference, so the string passed in must outlive the parser.
    explicit Parser(const QString &text) : m_text(text) {}

    std::optional<Node> parse(QString *error)
    {
        skipSpace();
        std::optional<Node> node;
        if (atEnd())
            fail(QStringLiteral("the query is empty"));
        else
            node = orExpression();
        skipSpace();
        // A complete expression may still be followed by text that no rule consumed, as in “a == 1
        // b == 2”. Without this check the second comparison would be dropped silently.
        if (m_error.isEmpty() && !atEnd())
            failHere(QStringLiteral("“&&”, “||” or the end of the query is expected"));
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return std::nullopt;
        }
        return node;
    }

    // Filled while parsing, in the order the $time values appear; Value::time is an index into it.
    // SavedSearch::parse takes it over after a successful parse.
    std::vector<SavedSearch::TimeValue> times;
    QStringList unknown;
    // Set when the query names the text content attribute or compares * or ** with something,
    // since both can require the contents of the file.
    bool readsText = false;

private:
    [[nodiscard]] bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a null QChar, which equals none of the characters the parser tests
    // for and is neither letter nor digit. Callers can therefore look ahead without a bounds
    // check.
    [[nodiscard]] QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }
    // The first reason wins. The innermost rule fails first and knows the most exact cause, so a
    // later message from an outer rule must not replace it.
    void fail(const QString &reason)
    {
        if (m_error.isEmpty())
            m_error = reason;
    }
    void failAt(qsizetype at, const QString &reason)
    {
        // Positions are counted from 0 internally and from 1 in messages.
        fail(QStringLiteral("at character %1: %2").arg(at + 1).arg(reason));
    }
    void failHere(const QString &reason) { failAt(m_pos, reason); }
    [[nodiscard]] bool ok() const { return m_error.isEmpty(); }

    void skipSpace()
    {
        while (!atEnd() && peek().isSpace())
            ++m_pos;
    }
    // Leading space is consumed even when the token is not there, so a caller that has to return
    // to the exact old position must save m_pos itself. No word boundary is checked, which suits
    // punctuation; words go through takeWord.
    bool take(QStringView token)
    {
        skipSpace();
        if (QStringView(m_text).mid(m_pos).startsWith(token)) {
            m_pos += token.size();
            return true;
        }
        return false;
    }
    bool takeWord(QStringView word)
    {
        skipSpace();
        if (!QStringView(m_text).mid(m_pos).startsWith(word))
            return false;
        const QChar after = m_pos + word.size() < m_text.size() ? m_text.at(m_pos + word.size()) : QChar();
        // The word must end here, or an attribute whose name merely begins with it would be cut in
        // two: “trueSize” is not the constant true followed by “Size”.
        if (after.isLetterOrNumber() || after == u'_')
            return false;
        m_pos += word.size();
        return true;
    }

    // Counts open recursion levels, and so bounds the stack used here and in evaluate, which
    // recurses over the same tree. The outermost orExpression already counts as one level. Callers
    // lower m_depth again on success; after a failure the count no longer matters because parsing
    // stops.
    bool enter()
    {
        if (++m_depth > SavedSearch::kMaxDepth) {
            failHere(QStringLiteral("the query is nested more than %1 deep").arg(SavedSearch::kMaxDepth));
            return false;
        }
        return true;
    }

    // The lowest precedence level: “a || b && c” becomes Or(a, And(b, c)) because each operand is
    // read by andExpression, which takes the && first.
    std::optional<Node> orExpression()
    {
        if (!enter())
            return std::nullopt;
        std::optional<Node> first = andExpression();
        if (!first || !ok())
            return std::nullopt;
        Node node;
        node.kind = Node::Kind::Or;
        node.children.push_back(std::move(*first));
        while (ok() && take(u"||")) {
            std::optional<Node> next = andExpression();
            if (!next)
                return std::nullopt;
            node.children.push_back(std::move(*next));
        }
        --m_depth;
        // A single operand is returned as it is, so a lone comparison does not get an Or node and
        // an And node wrapped around it.
        if (node.children.size() == 1)
            return std::move(node.children.front());
        return node;
    }

    std::optional<Node> andExpression()
    {
        std::optional<Node> first = unary();
        if (!first || !ok())
            return std::nullopt;
        Node node;
        node.kind = Node::Kind::And;
        node.children.push_back(std::move(*first));
        while (ok() && take(u"&&")) {
            std::optional<Node> next = unary();
            if (!next)
                return std::nullopt;
            node.children.push_back(std::move(*next));
        }
        if (node.children.size() == 1)
            return std::move(node.children.front());
        return node;
    }

    std::optional<Node> unary()
    {
        skipSpace();
        // A “!” directly before “=” is not taken as a negation here; it falls through to primary,
        // which reports the missing attribute name.
        if (peek() == u'!' && peek(1) != u'=') {
            ++m_pos;
            // Each “!” costs one level, since a long run of them recurses just as nested
            // parentheses do.
            if (!enter())
                return std::nullopt;
            std::optional<Node> inner = unary();
            --m_depth;
            if (!inner)
                return std::nullopt;
            Node node;
            node.kind = Node::Kind::Not;
            node.children.push_back(std::move(*inner));
            return node;
        }
        if (peek() == u'(') {
            // The position is kept for the message, which names the opening parenthesis as well as
            // the place where the closing one is missing.
            const qsizetype open = m_pos++;
            std::optional<Node> inner = orExpression();
            if (!inner || !ok())
                return std::nullopt;
            if (!take(u")")) {
                failHere(QStringLiteral("“)” is expected to close the “(” at character %1").arg(open + 1));
                return std::nullopt;
            }
            return inner;
        }
        return primary();
    }

    std::optional<Node> primary()
    {
        skipSpace();
        if (atEnd()) {
            failHere(QStringLiteral("a comparison is expected, the query ends"));
            return std::nullopt;
        }
        // Counted before the kind of term is known, so true, false, a bare * and InRange count as
        // well. This limits how many terms one item can be tested against.
        if (++m_comparisons > SavedSearch::kMaxComparisons) {
            failHere(QStringLiteral("the query has more than %1 comparisons").arg(SavedSearch::kMaxComparisons));
            return std::nullopt;
        }
        Node node;
        if (takeWord(u"true") || takeWord(u"TRUE")) {
            node.kind = Node::Kind::True;
            return node;
        }
        if (takeWord(u"false") || takeWord(u"FALSE")) {
            node.kind = Node::Kind::False;
            return node;
        }
        if (takeWord(u"InRange")) {
            node.kind = Node::Kind::Range;
            if (!take(u"(")) {
                failHere(QStringLiteral("“(” is expected after InRange"));
                return std::nullopt;
            }
            if (!attribute(node))
                return std::nullopt;
            if (!take(u",")) {
                failHere(QStringLiteral("“,” is expected after the attribute of InRange"));
                return std::nullopt;
            }
            // InRange has no bracket modifiers, so an empty set is passed; letters after a quoted
            // end, as in "a"c, still apply to that end.
            if (!value(node.value, node, {}))
                return std::nullopt;
            if (!take(u",")) {
                failHere(QStringLiteral("“,” is expected between the two ends of InRange"));
                return std::nullopt;
            }
            if (!value(node.high, node, {}))
                return std::nullopt;
            if (!take(u")")) {
                failHere(QStringLiteral("“)” is expected to close InRange"));
                return std::nullopt;
            }
            return node;
        }
        // A bare * (not followed by an operator) matches everything.
        {
            // The star is ambiguous until the next character is seen: alone it is a term that is
            // true, before an operator it is the left side of a comparison. If it turns out to be
            // the second, or if it is **, the position is put back and attribute reads it again. A
            // bare * does not go through attribute and so leaves readsText alone.
            const qsizetype save = m_pos;
            if (take(u"*") && !take(u"*")) {
                skipSpace();
                const QChar c = peek();
                if (c != u'=' && c != u'!' && c != u'<' && c != u'>') {
                    node.kind = Node::Kind::True;
                    return node;
                }
            }
            m_pos = save;
        }
        node.kind = Node::Kind::Compare;
        if (!attribute(node))
            return std::nullopt;
        skipSpace();
        // Remembered so that the message points to where the operator should stand.
        const qsizetype opAt = m_pos;
        // Longer operators have to be tried before their prefixes. If “<” came before “<=”, the
        // query “a <= 5” would be read as Lt and leave “= 5” behind as the value.
        if (take(u"==") || take(u"="))
            node.op = Op::Eq;
        else if (take(u"!="))
            node.op = Op::Ne;
        else if (take(u"<="))
            node.op = Op::Le;
        else if (take(u">="))
            node.op = Op::Ge;
        else if (take(u"<"))
            node.op = Op::Lt;
        else if (take(u">"))
            node.op = Op::Gt;
        else {
            failAt(opAt, QStringLiteral("a comparison operator (==, !=, <, >, <=, >=) is expected"));
            return std::nullopt;
        }
        QString modifiers;
        if (peek() == u'[') {
            const qsizetype open = m_pos++;
            while (!atEnd() && peek() != u']')
                modifiers.append(m_text.at(m_pos++));
            if (atEnd()) {
                failAt(open, QStringLiteral("“]” is expected to close the modifiers"));
                return std::nullopt;
            }
            ++m_pos;
            for (QChar m : std::as_const(modifiers)) {
                // The letters s and t are accepted but have no effect; value looks only for c, d
                // and w.
                if (!QStringView(u"cdwst").contains(m)) {
                    failAt(open, QStringLiteral("“%1” is no modifier (c, d, w)").arg(m));
                    return std::nullopt;
                }
            }
        }
        if (!value(node.value, node, modifiers))
            return std::nullopt;
        return node;
    }

    // Reads the left side of a comparison into the node. A name that is not in the table is no
    // error: it is noted in unknown and the node gets the target Unknown, so the rest of the query
    // stays usable. False is returned only when there is no name at all.
    bool attribute(Node &node)
    {
        skipSpace();
        const qsizetype start = m_pos;
        if (take(u"**") || take(u"*")) {
            node.target = Node::Target::AnyText;
            readsText = true;
            return true;
        }
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == u'_' || peek() == u'.' || peek() == u':'))
            ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        if (name.isEmpty()) {
            failAt(start, QStringLiteral("an attribute name is expected"));
            return false;
        }
        for (const AttributeInfo &info : kAttributes) {
            if (name == QLatin1StringView(info.name)) {
                node.target = Node::Target::Attribute;
                node.attribute = info.attribute;
                readsText |= info.attribute == MetadataAttribute::TextContent;
                return true;
            }
        }
        node.target = Node::Target::Unknown;
        // Each unknown name is listed once, however often the query uses it.
        if (!unknown.contains(name))
            unknown.append(name);
        return true;
    }

    // Reads a signed decimal or hexadecimal number, for example 0x1F as 31 or -0x10 as -16. When a
    // decimal fails, m_pos goes back to the start so that value can try the same characters as a
    // word.
    bool number(double &out)
    {
        skipSpace();
        const qsizetype start = m_pos;
        if (peek() == u'+' || peek() == u'-')
            ++m_pos;
        if (peek() == u'0' && (peek(1) == u'x' || peek(1) == u'X')) {
            m_pos += 2;
            const qsizetype digits = m_pos;
            while (!atEnd() && (peek().isDigit() || QStringView(u"abcdefABCDEF").contains(peek())))
                ++m_pos;
            bool good = false;
            const qulonglong v = m_text.mid(digits, m_pos - digits).toULongLong(&good, 16);
            out = m_text.at(start) == u'-' ? -double(v) : double(v);
            // Hexadecimal digits that are missing or exceed 64 bits make this false.
            return good;
        }
        while (!atEnd() && (peek().isDigit() || peek() == u'.'))
            ++m_pos;
        if (peek() == u'e' || peek() == u'E') {
            const qsizetype mark = m_pos++;
            if (peek() == u'+' || peek() == u'-')
                ++m_pos;
            // An “e” without digits after it is not an exponent, so the position returns to it. In
            // “10e” the number is 10 and the “e” is left for the caller to reject.
            if (!peek().isDigit())
                m_pos = mark;
            while (!atEnd() && peek().isDigit())
                ++m_pos;
        }
        bool good = false;
        out = QLocale::c().toDouble(QStringView(m_text).mid(start, m_pos - start), &good);
        if (!good)
            m_pos = start;
        // An infinite result is refused, which keeps later arithmetic and clamping of offsets on
        // finite values.
        return good && std::isfinite(out);
    }

    // The caller has already seen “$time.” at m_pos. The result is an entry appended to times and
    // its index in v; nothing is resolved against the clock here.
    bool time(Value &v)
    {
        const qsizetype start = m_pos;
        m_pos += 6; // "$time."
        const qsizetype nameStart = m_pos;
        while (!atEnd() && (peek().isLetter() || peek() == u'_'))
            ++m_pos;
        const QString name = m_text.mid(nameStart, m_pos - nameStart);
        SavedSearch::TimeValue t;
        static const QHash<QString, TimeKind> kinds = {
            {QStringLiteral("now"), TimeKind::Now},         {QStringLiteral("today"), TimeKind::Today},
            {QStringLiteral("yesterday"), TimeKind::Yesterday}, {QStringLiteral("this_week"), TimeKind::ThisWeek},
            {QStringLiteral("this_month"), TimeKind::ThisMonth}, {QStringLiteral("this_year"), TimeKind::ThisYear},
            {QStringLiteral("iso"), TimeKind::Iso},
        };
        const auto kind = kinds.constFind(name);
        if (kind == kinds.constEnd()) {
            failAt(start, QStringLiteral("“$time.%1” is no time this query language knows").arg(name));
            return false;
        }
        t.kind = *kind;
        if (t.kind == TimeKind::Iso) {
            if (!take(u"(")) {
                failHere(QStringLiteral("“(” is expected after $time.iso"));
                return false;
            }
            skipSpace();
            const qsizetype textStart = m_pos;
            while (!atEnd() && peek() != u')')
                ++m_pos;
            QString text = m_text.mid(textStart, m_pos - textStart).trimmed();
            // Quotes around the date are optional, but they have to be the same character at both
            // ends. The size check keeps a single quote character from being taken for both.
            if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
                text = text.mid(1, text.size() - 2);
            if (!take(u")")) {
                failHere(QStringLiteral("“)” is expected to close $time.iso"));
                return false;
            }
            // The formats are tried in turn, with a bare day as the last. A day such as 2024-03-01
            // stands for its first moment in local time.
            QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!when.isValid())
                when = QDateTime::fromString(text, Qt::ISODate);
            if (!when.isValid()) {
                const QDate day = QDate::fromString(text, Qt::ISODate);
                if (day.isValid())
                    when = day.startOfDay();
            }
            if (!when.isValid()) {
                failAt(textStart, QStringLiteral("“%1” is no ISO 8601 date").arg(text));
                return false;
            }
            // Seconds as a double keep the milliseconds as a fraction, the same scale that
            // resolveTimes uses for the other kinds.
            t.iso = double(when.toMSecsSinceEpoch()) / 1000.0;
        } else {
            skipSpace();
            if (peek() == u'(') {
                ++m_pos;
                double offset = 0;
                if (!number(offset)) {
                    failHere(QStringLiteral("a number is expected as the offset of $time.%1").arg(name));
                    return false;
                }
                if (!take(u")")) {
                    failHere(QStringLiteral("“)” is expected after the offset of $time.%1").arg(name));
                    return false;
                }
                t.offset = offset;
            }
        }
        v.type = Value::Type::Time;
        // The index is taken before the push, so the first $time of the query gets 0.
        v.time = int(times.size());
        times.push_back(t);
        return true;
    }

    // The first character decides the form: a quote starts text, “$time.” a time, a digit, sign or
    // point a number, and whatever is left is tried as an unquoted word. Bracket modifiers apply
    // only to quoted text, where they are joined with the letters after the closing quote: ==[c]
    // "x"d ignores both case and diacritics.
    bool value(Value &v, const Node &node, const QString &bracketModifiers)
    {
        skipSpace();
        const qsizetype start = m_pos;
        if (atEnd()) {
            failHere(QStringLiteral("a value is expected, the query ends"));
            return false;
        }
        const QChar c = peek();
        if (c == u'"' || c == u'\'') {
            ++m_pos;
            // Two copies are built. raw keeps the backslashes so that WildcardPattern can tell an
            // escaped star from a wildcard; text drops them and is what numberOf parses. For
            // "a\*b" raw is a\*b and text is a*b.
            QString raw, text;
            while (!atEnd() && peek() != c) {
                // The escaped character is consumed together with its backslash, so an escaped
                // quote does not end the text. A backslash as the very last character of the query
                // is taken literally, and the text is then reported as not closed.
                if (peek() == u'\\' && m_pos + 1 < m_text.size()) {
                    raw.append(m_text.at(m_pos));
                    ++m_pos;
                    text.append(m_text.at(m_pos));
                } else {
                    text.append(m_text.at(m_pos));
                }
                raw.append(m_text.at(m_pos++));
            }
            if (atEnd()) {
                failAt(start, QStringLiteral("the quoted text is not closed"));
                return false;
            }
            ++m_pos;
            QString modifiers = bracketModifiers;
            while (!atEnd() && QStringView(u"cdwst").contains(peek()))
                modifiers.append(m_text.at(m_pos++));
            // A letter or digit left after the modifiers is refused, so "x"cz fails at the z.
            if (!atEnd() && (peek().isLetterOrNumber() || peek() == u'_')) {
                failHere(QStringLiteral("“%1” is no modifier (c, d, w)").arg(peek()));
                return false;
            }
            v.type = Value::Type::Text;
            v.text = text;
            TextFolding folding;
            folding.ignoreCase = modifiers.contains(u'c');
            folding.ignoreDiacritics = modifiers.contains(u'd');
            v.pattern = WildcardPattern(raw, folding, modifiers.contains(u'w'));
            (void)node;
            return true;
        }
        if (QStringView(m_text).mid(m_pos).startsWith(u"$time.")) {
            return time(v);
        }
        double n = 0;
        // Characters that only look like a number get a second chance as a word: 1.2.3 fails in
        // number, the position is put back, and the word rule below reads it as the text “1.2.3”.
        if ((c.isDigit() || c == u'-' || c == u'+' || c == u'.') && number(n)) {
            v.type = Value::Type::Number;
            v.number = n;
            // Catches units such as 10MB, which would otherwise leave “MB” behind with a less
            // helpful message.
            if (!atEnd() && (peek().isLetter() || peek() == u'_')) {
                failHere(QStringLiteral("a number is followed by “%1”").arg(peek()));
                return false;
            }
            return true;
        }
        // An unquoted word (public.image) stands for itself.
        while (!atEnd() && (peek().isLetterOrNumber() || QStringView(u"._-").contains(peek())))
            ++m_pos;
        if (m_pos == start) {
            failAt(start, QStringLiteral("a value (quoted text, a number or a $time) is expected"));
            return false;
        }
        v.type = Value::Type::Text;
        v.text = m_text.mid(start, m_pos - start);
        // No modifiers apply to a word. A star is not among the characters of a word either, so
        // wildcards have to be quoted.
        v.pattern = WildcardPattern(v.text, {}, false);
        return true;
    }

    // Only a reference, so it must not be used after the caller's string is gone.
    const QString &m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
    int m_comparisons = 0;
    // Empty means no failure so far; ok() and parse rely on that, so a failure must never be
    // recorded with an empty reason.
    QString m_error;
};

// The folded forms of one item's values, made once per item and folding.
struct Evaluation {
    MetadataItem &item;
    // The resolved $time values, in the order in which the parser met them. It is a reference and
    // must stay alive during the evaluation.
    const std::vector<double> &times;
    QHash<int, FoldedText> folded;
    QHash<int, std::vector<FoldedText>> foldedLists;

    // Packs the attribute and three flags into one integer. The flags add at most 1 + 2 + 4 = 7,
    // so the factor 8 keeps the attributes apart. A further flag would need a larger factor, or
    // two attributes would share a cache entry.
    static int key(MetadataAttribute a, const WildcardPattern &p)
    {
        return int(a) * 8 + (p.folding().ignoreCase ? 1 : 0) + (p.folding().ignoreDiacritics ? 2 : 0) + (p.isWordBased() ? 4 : 0);
    }
    QString text(MetadataAttribute a)
    {
        switch (a) {
        case MetadataAttribute::FSName: return item.name();
        case MetadataAttribute::DisplayName: return item.displayName();
        case MetadataAttribute::ContentType: return item.contentType();
        case MetadataAttribute::Kind: return item.kind();
        case MetadataAttribute::FinderComment: return item.finderComment();
        case MetadataAttribute::TextContent: return item.textContent();
        default: return {};
        }
    }
    QStringList list(MetadataAttribute a)
    {
        if (a == MetadataAttribute::ContentTypeTree)
            return item.contentTypeTree();
        if (a == MetadataAttribute::UserTags)
            return item.userTags();
        return {text(a)};
    }
    // Folds a text the first time it is asked for and serves it from the cache afterwards. The
    // reference points into the hash and may not be kept across another call, because an insertion
    // can move the entries.
    const FoldedText &foldedText(MetadataAttribute a, const WildcardPattern &p)
    {
        const int k = key(a, p);
        auto it = folded.find(k);
        if (it == folded.end())
            it = folded.insert(k, FoldedText::fold(text(a), p.folding(), p.isWordBased()));
        return *it;
    }
    // The same cache for lists, with one folded form for each element. Here too the reference is
    // good only until the next insertion.
    const std::vector<FoldedText> &foldedList(MetadataAttribute a, const WildcardPattern &p)
    {
        const int k = key(a, p);
        auto it = foldedLists.find(k);
        if (it == foldedLists.end()) {
            std::vector<FoldedText> values;
            for (const QString &s : list(a))
                values.push_back(FoldedText::fold(s, p.folding(), p.isWordBased()));
            it = foldedLists.insert(k, std::move(values));
        }
        return *it;
    }
    // Size and group have their own getters; any other attribute is asked for as a date.
    // compareAttribute and the Range case check the result for NaN, which stands for a missing
    // value.
    double number(MetadataAttribute a)
    {
        if (a == MetadataAttribute::FSSize)
            return double(item.size());
        if (a == MetadataAttribute::GroupId)
            return double(int(item.group()));
        return item.date(a);
    }
};

template<typename T>
bool compare(const T &a, Op op, const T &b)
{
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return !(a == b);
    case Op::Lt: return a < b;
    case Op::Gt: return a > b;
    case Op::Le: return a <= b;
    case Op::Ge: return a >= b;
    }
    return false;
}

// A value as a number for a number or date attribute; NaN when it is none.
double numberOf(const Value &v, ValueType type, const std::vector<double> &times)
{
    switch (v.type) {
    case Value::Type::Time:
        // An index outside the vector yields NaN, and so a comparison that fails, instead of a
        // read past the end.
        return v.time >= 0 && std::size_t(v.time) < times.size() ? times[std::size_t(v.time)] : std::nan("");
    case Value::Type::Number:
        // A plain number compared with a date counts from the reference date, while item dates and
        // $time values count from 1970. Adding the offset brings it to the same scale; 0 becomes
        // kReferenceDateOffset itself. $time values are already on that scale and must not be
        // shifted.
        return type == ValueType::Date ? v.number + SavedSearch::kReferenceDateOffset : v.number;
    case Value::Type::Text: {
        bool ok = false;
        // Quoted numbers are accepted too, and are tried before the ISO date, which applies to
        // date attributes only.
        const double n = QLocale::c().toDouble(v.text, &ok);
        if (ok)
            return type == ValueType::Date ? n + SavedSearch::kReferenceDateOffset : n;
        if (type == ValueType::Date) {
            const QDateTime when = QDateTime::fromString(v.text, Qt::ISODate);
            if (when.isValid())
                return double(when.toMSecsSinceEpoch()) / 1000.0;
        }
        return std::nan("");
    }
    }
    return std::nan("");
}

// Equality goes through the wildcard pattern. The ordering operators cannot, so they compare the
// folded text with the pattern's literal text. The value must have been folded with the flags of
// v.pattern, which foldedText and foldedList see to.
bool matchText(const FoldedText &value, Op op, const Value &v)
{
    if (op == Op::Eq || op == Op::Ne) {
        const bool equal = v.pattern.matchesFolded(value);
        return op == Op::Eq ? equal : !equal;
    }
    // QString::compare gives a negative, zero or positive number, and testing that against 0 with
    // the same operator gives the order of the texts.
    return compare(value.text.compare(v.pattern.literalText()), op, 0);
}

bool compareAttribute(Evaluation &e, MetadataAttribute a, Op op, const Value &v)
{
    const ValueType type = typeOf(a);
    if (type == ValueType::Number || type == ValueType::Date) {
        const double have = e.number(a);
        const double want = numberOf(v, type, e.times);
        // A missing value on either side fails with every operator. Without this check != would be
        // true for NaN, and items that have no such date would match.
        if (std::isnan(have) || std::isnan(want))
            return false;
        return compare(have, op, want);
    }
    if (v.type != Value::Type::Text) {
        // Text compared with a number: the number's text.
        Value asText;
        // With 17 significant digits two different doubles do not end up as the same text, and a
        // whole number such as 2024 still comes out as “2024”. The call below recurses only once,
        // because asText is of type Text.
        asText.text = QString::number(v.number, 'g', 17);
        asText.pattern = WildcardPattern(asText.text, {}, false);
        return compareAttribute(e, a, op, asText);
    }
    if (type == ValueType::TextList) {
        // A list matches == when any element does, != when none does.
        const std::vector<FoldedText> &values = e.foldedList(a, v.pattern);
        // The list is searched for the positive form and the answer is turned round at the end.
        // With the tags Red and Work, != "Red" finds Red and gives false; testing each element
        // with != would let Work make it true. An empty list matches != and nothing else.
        const Op positive = op == Op::Ne ? Op::Eq : op;
        bool any = false;
        for (const FoldedText &f : values) {
            if (matchText(f, positive, v)) {
                any = true;
                break;
            }
        }
        return op == Op::Ne ? !any : any;
    }
    // A file without text or comment has no such attribute: no value matches it.
    if ((a == MetadataAttribute::TextContent || a == MetadataAttribute::FinderComment) && e.text(a).isEmpty())
        return op == Op::Ne;
    return matchText(e.foldedText(a, v.pattern), op, v);
}

// Walks the tree for one item. And and Or stop at the first child that settles the result, so a
// cheap test placed early in the query can spare the item the later ones. The recursion is as deep
// as the parser allowed.
bool evaluate(const Node &node, Evaluation &e)
{
    switch (node.kind) {
    case Node::Kind::True:
        return true;
    case Node::Kind::False:
        return false;
    case Node::Kind::Not:
        return !evaluate(node.children.front(), e);
    case Node::Kind::And:
        for (const Node &child : node.children) {
            if (!evaluate(child, e))
                return false;
        }
        return true;
    case Node::Kind::Or:
        for (const Node &child : node.children) {
            if (evaluate(child, e))
                return true;
        }
        return false;
    case Node::Kind::Range: {
        // A range over * or over an unknown attribute matches nothing.
        if (node.target != Node::Target::Attribute)
            return false;
        const ValueType type = typeOf(node.attribute);
        if (type == ValueType::Number || type == ValueType::Date) {
            const double have = e.number(node.attribute);
            const double low = numberOf(node.value, type, e.times), high = numberOf(node.high, type, e.times);
            // Both ends belong to the range. A missing value or an end that is no number makes it
            // false, and so does a low end above the high one.
            return !std::isnan(have) && !std::isnan(low) && !std::isnan(high) && have >= low && have <= high;
        }
        return compareAttribute(e, node.attribute, Op::Ge, node.value) && compareAttribute(e, node.attribute, Op::Le, node.high);
    }
    case Node::Kind::Compare:
        break;
    }
    switch (node.target) {
    case Node::Target::Unknown:
        // This holds for != as well: nothing can be said about an attribute that is not known.
        return false;
    case Node::Target::Attribute:
        return compareAttribute(e, node.attribute, node.op, node.value);
    case Node::Target::AnyText: {
        // As with lists, != means that none of the attributes matches, so the positive form is
        // searched and then turned round.
        const Op positive = node.op == Op::Ne ? Op::Eq : node.op;
        bool any = false;
        // The order of kTextAttributes matters: the text content stands last, so it is not asked
        // for when the name or another attribute already matches.
        for (MetadataAttribute a : kTextAttributes) {
            if (compareAttribute(e, a, positive, node.value)) {
                any = true;
                break;
            }
        }
        return node.op == Op::Ne ? !any : any;
    }
    }
    return false;
}

QString homePath()
{
    return QDir::homePath();
}

// Mounted volumes the user can read, outside the system's own mounts.
QStringList mountedVolumes(bool networkOnly)
{
    static const QStringList network = {QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"),
                                        QStringLiteral("smb3"), QStringLiteral("smbfs"), QStringLiteral("fuse.sshfs"),
                                        QStringLiteral("afs"), QStringLiteral("9p")};
    QStringList out;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        const bool userMount = root.startsWith(u"/media/") || root.startsWith(u"/run/media/") || root.startsWith(u"/mnt/")
                               || root == u"/mnt";
        const bool isNetwork = network.contains(QString::fromLatin1(volume.fileSystemType()));
        // Two different filters: for network scopes the file system type decides wherever the
        // volume is mounted, otherwise only the mount point counts, so a network share under /mnt
        // is in both lists.
        if (networkOnly ? !isNetwork : !userMount)
            continue;
        // A folder needs the execute right as well as the read right before its entries can be
        // reached.
        if (::access(QFile::encodeName(root).constData(), R_OK | X_OK) == 0)
            out.append(root);
    }
    return out;
}

} // namespace

// Names listed here are kept unexpanded by read, so each one also needs a branch in expandScope;
// otherwise a definition would carry a scope that expands to nothing.
bool SavedSearch::isScopeName(const QString &scope)
{
    static const QStringList names = {
        QStringLiteral("kMDQueryScopeHome"),     QStringLiteral("kMDQueryScopeHomeIndexed"),
        QStringLiteral("kMDQueryScopeComputer"), QStringLiteral("kMDQueryScopeComputerIndexed"),
        QStringLiteral("kMDQueryScopeAllIndexed"), QStringLiteral("kMDQueryScopeNetwork"),
        QStringLiteral("kMDQueryScopeNetworkIndexed"),
    };
    return names.contains(scope);
}

// Turns one scope into folders. No value means the scope is not understood, which differs from an
// empty list: a network scope without any mounted share gives the latter. Symbolic names depend on
// the volumes mounted at the time of the call.
std::optional<QStringList> SavedSearch::expandScope(const QString &scope)
{
    if (scope == u"kMDQueryScopeHome" || scope == u"kMDQueryScopeHomeIndexed")
        return QStringList{homePath()};
    if (scope == u"kMDQueryScopeComputer" || scope == u"kMDQueryScopeComputerIndexed" || scope == u"kMDQueryScopeAllIndexed")
        return QStringList{homePath()} + mountedVolumes(false);
    if (scope == u"kMDQueryScopeNetwork" || scope == u"kMDQueryScopeNetworkIndexed")
        return mountedVolumes(true);
    if (scope == u"~")
        return QStringList{homePath()};
    // Dropping only the tilde keeps the slash, so “~/Documents” becomes the home path followed by
    // “/Documents”.
    if (scope.startsWith(u"~/"))
        return QStringList{QDir::cleanPath(homePath() + scope.mid(1))};
    if (QUrl url(scope); url.isLocalFile())
        return QStringList{QDir::cleanPath(url.toLocalFile())};
    // Relative paths are refused, since there is no folder they could be relative to, and so are
    // paths with a null character, which would end the path early in system calls.
    if (QDir::isAbsolutePath(scope) && !scope.contains(QChar(0)))
        return QStringList{QDir::cleanPath(scope)};
    return std::nullopt;
}

// Reads the definition without parsing the query; parse does that separately, so a file with a
// faulty query can still be read here. A missing query is an error, while missing or odd scopes
// are not.
std::optional<SavedSearchDefinition> SavedSearch::read(const QString &path, QString *error)
{
    const auto fail = [error](const QString &reason) -> std::optional<SavedSearchDefinition> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("%1 does not exist").arg(path));
    if (!info.isFile())
        return fail(QStringLiteral("%1 is not a file").arg(path));
    if (!info.isReadable())
        return fail(QStringLiteral("%1 cannot be read: permission denied").arg(path));
    // Checked before the property list is loaded, so that a huge file is not read into memory
    // first.
    if (info.size() > kMaxFileSize)
        return fail(QStringLiteral("%1 is too large for a saved search (%2 bytes)").arg(path).arg(info.size()));
    QString reason;
    const std::optional<QVariant> plist = readPropertyListFile(path, &reason);
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return fail(QStringLiteral("%1 is no saved search: %2").arg(path, reason.isEmpty() ? QStringLiteral("not a dictionary") : reason));
    const QVariantMap map = plist->toMap();
    const std::optional<QString> query = plistString(map, QStringLiteral("RawQuery"));
    if (!query)
        return fail(QStringLiteral("%1 has no query (RawQuery)").arg(path));
    SavedSearchDefinition definition;
    definition.rawQuery = *query;
    // The scopes come from the first place that has them: SearchCriteria, then RawQueryDict, then
    // the whole computer as the default. A missing dictionary is replaced by an empty one, so the
    // lookup simply finds nothing and the next place is tried.
    std::optional<QVariantList> scopes = plistArray(plistDict(map, QStringLiteral("SearchCriteria")).value_or(QVariantMap()),
                                                    QStringLiteral("FXScopeArrayOfPaths"));
    if (!scopes)
        scopes = plistArray(plistDict(map, QStringLiteral("RawQueryDict")).value_or(QVariantMap()), QStringLiteral("SearchScopes"));
    if (!scopes)
        scopes = QVariantList{QStringLiteral("kMDQueryScopeComputer")};
    for (const QVariant &scope : std::as_const(*scopes)) {
        const std::optional<QString> text = plistString(scope);
        // Symbolic names stay as they are, so the volumes can be looked up when the search runs;
        // other scopes become clean absolute paths now.
        const std::optional<QStringList> folders = !text ? std::nullopt
                                                   : isScopeName(*text) ? std::optional<QStringList>(QStringList{*text})
                                                                        : expandScope(*text);
        // One scope that cannot be used does not spoil the file: it is reported in scopeProblems
        // and the others are kept.
        if (!folders) {
            definition.scopeProblems.append(QStringLiteral("The scope “%1” is not understood; it is left out.")
                                                .arg(text.value_or(QStringLiteral("(not text)"))));
            continue;
        }
        definition.scopes.append(*folders);
    }
    // Different spellings of one folder, such as a file URL and a plain path, are equal only after
    // the expansion above.
    definition.scopes.removeDuplicates();
    return definition;
}

// Turns the query text into an immutable tree along with its unresolved times, its unknown names
// and the text content flag. error is written only on failure.
std::optional<SavedSearch> SavedSearch::parse(const QString &rawQuery, QString *error)
{
    if (rawQuery.size() > kMaxQueryLength) {
        if (error)
            *error = QStringLiteral("the query is too long (%1 characters, at most %2)").arg(rawQuery.size()).arg(kMaxQueryLength);
        return std::nullopt;
    }
    Parser parser(rawQuery);
    std::optional<Node> root = parser.parse(error);
    if (!root)
        return std::nullopt;
    SavedSearch search;
    // The tree and the times are shared and constant, so copies of a SavedSearch are cheap and do
    // not affect each other.
    search.m_root = std::make_shared<const Node>(std::move(*root));
    search.m_times = std::make_shared<const std::vector<TimeValue>>(std::move(parser.times));
    search.m_unknown = parser.unknown;
    search.m_readsText = parser.readsText;
    return search;
}

QStringList SavedSearch::unknownAttributes() const
{
    return m_unknown;
}

bool SavedSearch::readsTextContent() const
{
    return m_readsText;
}

// Gives one entry for each stored time value, in the same order, because the nodes refer to them
// by index; skipping an entry would shift all later ones. One result can be used for many items,
// which then all see the same “now”.
std::vector<double> SavedSearch::resolveTimes(const QDateTime &now) const
{
    std::vector<double> out;
    if (!m_times)
        return out;
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    const auto seconds = [](const QDateTime &t) { return double(t.toMSecsSinceEpoch()) / 1000.0; };
    const int firstDay = int(QLocale().firstDayOfWeek());
    for (const TimeValue &t : *m_times) {
        // The limits keep the conversion to int defined for huge offsets. Fractions are cut off
        // towards zero, so 1.9 days count as 1.
        const int offset = int(std::clamp(t.offset, -1e6, 1e6));
        switch (t.kind) {
        case TimeKind::Now:
            // Now is the one kind whose offset is in seconds and keeps its fraction;
            // $time.now(-3600) is one hour ago.
            out.push_back(seconds(local) + std::clamp(t.offset, -1e12, 1e12));
            break;
        case TimeKind::Today:
            // The offset is applied to the date and not as 24-hour steps, so the result is the
            // start of a local day even across a clock change.
            out.push_back(seconds(today.addDays(offset).startOfDay()));
            break;
        case TimeKind::Yesterday:
            out.push_back(seconds(today.addDays(offset - 1).startOfDay()));
            break;
        case TimeKind::ThisWeek: {
            // Days since the week began, with Monday as 1 and Sunday as 7. On a Wednesday (3) with
            // weeks starting on Sunday (7) this is (3 - 7 + 7) % 7 = 3. Adding 7 keeps the left
            // side of % from being negative.
            const int back = (today.dayOfWeek() - firstDay + 7) % 7;
            out.push_back(seconds(today.addDays(-back).addDays(qint64(offset) * 7).startOfDay()));
            break;
        }
        case TimeKind::ThisMonth:
            // Counting from the first of the month avoids days that the target month does not
            // have, such as the 31st in a month of 30 days.
            out.push_back(seconds(QDate(today.year(), today.month(), 1).addMonths(offset).startOfDay()));
            break;
        case TimeKind::ThisYear:
            out.push_back(seconds(QDate(today.year(), 1, 1).addYears(offset).startOfDay()));
            break;
        case TimeKind::Iso:
            out.push_back(t.iso);
            break;
        }
    }
    return out;
}

// Tells when resolved times go stale because of the calendar. Now values do not count, since they
// move all the time and have no single moment of change, and Iso values never move.
std::optional<QDateTime> SavedSearch::nextCalendarChange(const QDateTime &now) const
{
    if (!m_times)
        return std::nullopt;
    const bool calendar = std::any_of(m_times->cbegin(), m_times->cend(), [](const TimeValue &t) {
        return t.kind != TimeKind::Now && t.kind != TimeKind::Iso;
    });
    if (!calendar)
        return std::nullopt;
    // Weeks, months and years turn at a midnight too.
    return now.toLocalTime().date().addDays(1).startOfDay();
}

// The times must come from resolveTimes of this same search, since the nodes index into them. The
// cache of folded texts lives for this one call, so nothing carries over from one item to the
// next. A search that was not made by parse has no tree and matches nothing.
bool SavedSearch::matches(MetadataItem &item, const std::vector<double> &times) const
{
    if (!m_root)
        return false;
    Evaluation e{item, times, {}, {}};
    return evaluate(*m_root, e);
}

// Resolves the times anew on each call. For many items, calling resolveTimes once and using the
// other overload saves that work and gives all of them the same moment.
bool SavedSearch::matches(const QString &path) const
{
    MetadataItem item(path);
    return matches(item, resolveTimes(QDateTime::currentDateTime()));
}

SavedSearch::SortKey SavedSearch::sortKeyFor(const QString &modelSortKey)
{
    if (modelSortKey == u"filetype")
        return SortKey::Type;
    if (modelSortKey == u"modDate")
        return SortKey::ModificationDate;
    if (modelSortKey == u"creationDate")
        return SortKey::CreationDate;
    // An unknown or empty key sorts by name.
    return SortKey::Name;
}

QString SavedSearch::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'"' || c == u'*')
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

} // namespace platform
