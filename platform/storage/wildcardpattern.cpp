// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/wildcardpattern.h"

#include <algorithm>

namespace platform {

namespace {

// Compiles a wildcard pattern into bit masks and runs folded text through them, one bit per
// pattern position. The constructor turns the pattern into tokens and folds literals with the same
// routine that folds values, so both sides meet in one form. A value is folded first, with its
// word starts flagged in word mode. Outside word mode a pattern without wildcards is then a plain
// string comparison; the rest goes through the bit simulation in run().
constexpr std::size_t kNone = std::size_t(-1);

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

void appendFolded(QString &out, QChar c, TextFolding folding)
{
    const char16_t u = c.unicode();
    if (u < 128) {
        out.append(folding.ignoreCase && u >= 'A' && u <= 'Z' ? QChar(char16_t(u + 32)) : c);
        return;
    }
    if (folding.ignoreDiacritics) {
        if (c.category() == QChar::Mark_NonSpacing)
            return;
        // Only canonical decompositions are taken apart: é splits into e and a combining acute,
        // and the mark is dropped. A letter without one, such as ø, stays as it is apart from its
        // case.
        if (c.decompositionTag() == QChar::Canonical) {
            const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
            for (QChar d : decomposed) {
                if (d.category() != QChar::Mark_NonSpacing)
                    out.append(folding.ignoreCase ? d.toCaseFolded() : d);
            }
            return;
        }
    }
    out.append(folding.ignoreCase ? c.toCaseFolded() : c);
}

} // namespace

FoldedText FoldedText::fold(QStringView value, TextFolding folding, bool withWords)
{
    FoldedText folded;
    if (!withWords && !folding.ignoreCase && !folding.ignoreDiacritics) {
        folded.text = value.toString();
        return folded;
    }
    folded.text.reserve(value.size());
    if (withWords)
        folded.wordStart.reserve(std::size_t(value.size()));
    QChar previous;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const qsizetype before = folded.text.size();
        if (!folding.ignoreCase && !folding.ignoreDiacritics)
            folded.text.append(c);
        else
            appendFolded(folded.text, c, folding);
        if (withWords) {
            // Judged on the original characters, because folding the case would erase the step
            // from lower to upper: "fooBar baz" starts words at 0, 3 and 7.
            const bool start = isWordCharacter(c)
                               && (i == 0 || !isWordCharacter(previous) || (previous.isLower() && c.isUpper()));
            // A character that folds into several gets a flag for each, and one that folds to
            // nothing gets none, so wordStart stays as long as text. run() checks those lengths
            // before using the flags.
            for (qsizetype k = before; k < folded.text.size(); ++k)
                folded.wordStart.push_back(start && k == before);
        }
        previous = c;
    }
    return folded;
}

WildcardPattern::WildcardPattern(QStringView raw, TextFolding folding, bool words) : m_folding(folding), m_words(words)
{
    enum class Kind { Literal, Any, Star };
    struct Token {
        Kind kind;
        QChar c;
    };
    std::vector<Token> tokens;
    QString literal;
    const qsizetype end = std::min<qsizetype>(raw.size(), kMaxLength);
    for (qsizetype i = 0; i < end; ++i) {
        QChar c = raw.at(i);
        // An escaped character skips the wildcard tests, so the pattern can still count as
        // literal. A backslash at the very end has nothing to escape and stands for itself.
        if (c == u'\\' && i + 1 < end) {
            c = raw.at(++i);
        } else if (c == u'*') {
            m_literal = false;
            // Neighbouring stars collapse into one. run() depends on this: it passes a single star
            // per step, so a second one in a row could not match nothing along with the first.
            if (tokens.empty() || tokens.back().kind != Kind::Star)
                tokens.push_back({Kind::Star, {}});
            continue;
        } else if (c == u'?') {
            m_literal = false;
            tokens.push_back({Kind::Any, {}});
            continue;
        }
        // A literal character folds as the values do (one character may fold into several).
        QString folded;
        appendFolded(folded, c, folding);
        for (QChar f : std::as_const(folded)) {
            tokens.push_back({Kind::Literal, f});
            literal.append(f);
        }
    }
    m_literalText = literal;
    m_length = int(tokens.size());
    // One bit per token plus the accepting one, rounded up to whole words: 63 tokens fit in one
    // word, 64 need two.
    m_wordsPerMask = std::size_t(m_length + 1 + 63) / 64;
    const std::size_t w = m_wordsPerMask;
    m_any.assign(w, 0);
    m_star.assign(w, 0);
    m_zero.assign(w, 0);
    m_ascii.assign(128, kNone);
    const auto set = [](std::vector<std::uint64_t> &mask, std::size_t offset, int bit) {
        mask[offset + std::size_t(bit) / 64] |= std::uint64_t(1) << (bit % 64);
    };
    for (int i = 0; i < m_length; ++i) {
        const Token &t = tokens[std::size_t(i)];
        if (t.kind == Kind::Any) {
            set(m_any, 0, i);
            continue;
        }
        if (t.kind == Kind::Star) {
            set(m_star, 0, i);
            continue;
        }
        const char16_t c = t.c.unicode();
        std::size_t offset = kNone;
        if (c < 128) {
            offset = m_ascii[c];
        } else {
            for (const CharMask &m : m_charIndex) {
                if (m.c == c)
                    offset = m.offset;
            }
        }
        if (offset == kNone) {
            // Offsets are stored instead of pointers because this resize can move the masks.
            offset = m_masks.size();
            m_masks.resize(m_masks.size() + w, 0);
            if (c < 128)
                m_ascii[c] = offset;
            else
                m_charIndex.push_back({c, offset});
        }
        set(m_masks, offset, i);
    }
    // The loop above searches the index linearly while it grows; maskFor() needs it sorted for its
    // binary search.
    std::sort(m_charIndex.begin(), m_charIndex.end(), [](const CharMask &a, const CharMask &b) { return a.c < b.c; });
}

const std::uint64_t *WildcardPattern::maskFor(char16_t c) const
{
    if (c < 128) {
        const std::size_t offset = m_ascii.empty() ? kNone : m_ascii[c];
        return offset == kNone ? m_zero.data() : m_masks.data() + offset;
    }
    const auto it = std::lower_bound(m_charIndex.begin(), m_charIndex.end(), c,
                                     [](const CharMask &m, char16_t v) { return m.c < v; });
    return it != m_charIndex.end() && it->c == c ? m_masks.data() + it->offset : m_zero.data();
}

bool WildcardPattern::matches(QStringView value) const
{
    if (m_literal && !m_words && !m_folding.ignoreCase && !m_folding.ignoreDiacritics)
        return value == m_literalText;
    return matchesFolded(FoldedText::fold(value, m_folding, m_words));
}

bool WildcardPattern::matchesFolded(const FoldedText &value) const
{
    if (m_zero.empty()) // a default-made pattern matches nothing
        return false;
    if (m_literal && !m_words)
        return value.text == m_literalText;
    return run(value);
}

// Bit i of the state says that the first i tokens can account for the characters read so far. For
// a*b on "axb" the state goes 1, 6, 6, 14, and bit 3 in 14 is the match. Up to 63 tokens run in a
// single word; longer patterns take the same steps in the vector loop.
bool WildcardPattern::run(const FoldedText &value) const
{
    const QString &text = value.text;
    const qsizetype n = text.size();
    const std::size_t w = m_wordsPerMask;
    const int finalWord = m_length / 64;
    const std::uint64_t finalBit = std::uint64_t(1) << (m_length % 64);
    // A word-mode match must also end at a word edge: foo is found in "fooBar" because a word
    // starts at 3, but fo is not.
    const auto boundary = [&](qsizetype p) {
        if (p >= n || p == 0)
            return true;
        return (std::size_t(p) < value.wordStart.size() && value.wordStart[std::size_t(p)])
               || !isWordCharacter(text.at(p)) || !isWordCharacter(text.at(p - 1));
    };
    const bool wordStarts = m_words && value.wordStart.size() == std::size_t(n);

    if (w == 1) {
        const std::uint64_t star = m_star[0], any = m_any[0];
        const std::uint64_t start = 1 | ((1 & star) << 1);
        std::uint64_t s = m_words ? 0 : start;
        for (qsizetype p = 0;; ++p) {
            if (m_words) {
                // Each word start opens a new attempt beside those still running. An empty value
                // has no such place, so word mode finds nothing in it.
                if (p < n && (!wordStarts || value.wordStart[std::size_t(p)]))
                    s |= start;
                if ((s & finalBit) && boundary(p))
                    return true;
            }
            if (p == n)
                break;
            // A matching literal or ? moves its bit up one, while a star keeps its bit to take
            // more characters. The next line also opens the position behind each star reached, for
            // a star that takes none.
            const std::uint64_t next = ((s & (*maskFor(text.at(p).unicode()) | any)) << 1) | (s & star);
            s = next | ((next & star) << 1);
            // With no bit left a whole-value match is lost, whereas in word mode a later word can
            // still open one.
            if (!s && !m_words)
                return false;
        }
        return !m_words && (s & finalBit);
    }

    std::vector<std::uint64_t> s(w, 0), next(w, 0), startState(w, 0);
    startState[0] = 1 | ((1 & m_star[0]) << 1);
    if (!m_words)
        s = startState;
    // Shifts the state up by one across words: the top bit of each word is carried into the next,
    // so position 63 leads on to 64.
    const auto shiftOr = [w](const std::vector<std::uint64_t> &from, std::vector<std::uint64_t> &into) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < w; ++j) {
            const std::uint64_t v = from[j];
            into[j] |= (v << 1) | carry;
            carry = v >> 63;
        }
    };
    std::vector<std::uint64_t> moving(w, 0), starred(w, 0);
    for (qsizetype p = 0;; ++p) {
        if (m_words) {
            if (p < n && (!wordStarts || value.wordStart[std::size_t(p)])) {
                for (std::size_t j = 0; j < w; ++j)
                    s[j] |= startState[j];
            }
            if ((s[std::size_t(finalWord)] & finalBit) && boundary(p))
                return true;
        }
        if (p == n)
            break;
        const std::uint64_t *mask = maskFor(text.at(p).unicode());
        bool alive = false;
        // Every word of next is assigned here before anything is merged in, so what the swap left
        // there needs no clearing.
        for (std::size_t j = 0; j < w; ++j) {
            moving[j] = s[j] & (mask[j] | m_any[j]);
            next[j] = s[j] & m_star[j];
        }
        shiftOr(moving, next);
        for (std::size_t j = 0; j < w; ++j)
            starred[j] = next[j] & m_star[j];
        shiftOr(starred, next);
        for (std::size_t j = 0; j < w; ++j)
            alive |= next[j] != 0;
        s.swap(next);
        if (!alive && !m_words)
            return false;
    }
    return !m_words && (s[std::size_t(finalWord)] & finalBit);
}

} // namespace platform
