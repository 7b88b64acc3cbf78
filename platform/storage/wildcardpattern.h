// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A saved-search text pattern: `*` (any run of characters) and `?` (one character), with a
// backslash taking the next character literally, compared ignoring case and/or accents, either
// against the whole value or (word mode) from the start of any word of it.
//
// Matching simulates the pattern's automaton with one bit per pattern position, so it takes time
// proportional to the value's length times the pattern's length over 64, whatever the pattern: a
// pattern such as "*a*a*a*a*a*a*b" never backtracks.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace platform {

struct TextFolding {
    bool ignoreCase = false;
    bool ignoreDiacritics = false;
    friend bool operator==(const TextFolding &, const TextFolding &) = default;
};

/// A value folded for comparison, with the places where its words start. Words are split at
/// spaces and punctuation and where a lower-case letter is followed by an upper-case one.
struct FoldedText {
    QString text;
    /// One flag per character of `text`.
    std::vector<bool> wordStart;
    [[nodiscard]] static FoldedText fold(QStringView value, TextFolding folding, bool withWords);
};

class WildcardPattern
{
public:
    /// Longer patterns are cut to this many characters.
    static constexpr int kMaxLength = 4096;

    WildcardPattern() = default;
    /// `raw` is the pattern as written inside its quotes (backslash escapes still in it).
    WildcardPattern(QStringView raw, TextFolding folding, bool words);

    [[nodiscard]] TextFolding folding() const { return m_folding; }
    [[nodiscard]] bool isWordBased() const { return m_words; }
    /// True when the pattern holds no wildcard: the literal text (folded) it stands for.
    [[nodiscard]] bool isLiteral() const { return m_literal; }
    [[nodiscard]] const QString &literalText() const { return m_literalText; }

    /// Whether `value` matches (folded here as the pattern asks).
    [[nodiscard]] bool matches(QStringView value) const;
    /// Whether an already folded value (folded with this pattern's folding) matches.
    [[nodiscard]] bool matchesFolded(const FoldedText &value) const;

private:
    struct CharMask {
        char16_t c;
        std::size_t offset;
    };
    [[nodiscard]] const std::uint64_t *maskFor(char16_t c) const;
    [[nodiscard]] bool run(const FoldedText &value) const;

    TextFolding m_folding;
    bool m_words = false;
    bool m_literal = true;
    QString m_literalText;
    /// Positions 0..m_length; bit m_length is the accepting one.
    int m_length = 0;
    std::size_t m_wordsPerMask = 1;
    std::vector<std::uint64_t> m_masks;  ///< per distinct character, m_wordsPerMask words each
    std::vector<CharMask> m_charIndex;   ///< non-ASCII characters → offset into m_masks
    std::vector<std::size_t> m_ascii;    ///< ASCII character → offset, or npos
    std::vector<std::uint64_t> m_any;    ///< positions holding '?'
    std::vector<std::uint64_t> m_star;   ///< positions holding '*'
    std::vector<std::uint64_t> m_zero;   ///< the all-clear mask
};

} // namespace platform
