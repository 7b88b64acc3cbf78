// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Byte-level scanning for the RTF reader: spans of plain text, control-word letters and numeric
// parameters, found eight or sixteen bytes at a time instead of one branch per byte. Not part of
// the public API.
//
// Named for what it does: the lexer's functions, with their token types.

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::rtf {

// ASCII only: std::isalpha consults the locale on every call.
constexpr bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Bytes that can start a span of plain text: printable ASCII and tab, without the three RTF
// specials. Everything else goes through the slow path one byte at a time.
inline constexpr std::array<bool, 256> plainTable = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7f; ++c)
        t[size_t(c)] = c != '\\' && c != '{' && c != '}';
    t['\t'] = true;
    return t;
}();

namespace lex {

inline constexpr uint64_t ones = 0x0101010101010101ull;
inline constexpr uint64_t highBits = 0x8080808080808080ull;

inline uint64_t load8(const char *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v; // little-endian: the first byte is the lowest
}

// The high bit of each byte of `v` that is not an ASCII letter.
constexpr uint64_t nonLetters(uint64_t v)
{
    const uint64_t folded = (v | 0x20 * ones) & ~highBits; // lower case, seven bits: no carries below
    const uint64_t atLeastA = folded + (0x80 - 'a') * ones;
    const uint64_t pastZ = folded + (0x80 - 'z' - 1) * ones;
    return ~(atLeastA & ~pastZ & ~v) & highBits;
}

// The high bit of each byte of `v` that is not an ASCII digit.
constexpr uint64_t nonDigits(uint64_t v)
{
    const uint64_t low = v & ~highBits;
    const uint64_t atLeast0 = low + (0x80 - '0') * ones;
    const uint64_t past9 = low + (0x80 - '9' - 1) * ones;
    return ~(atLeast0 & ~past9 & ~v) & highBits;
}

// The value of digits that fill the high bytes of `x` (digit values, not ASCII), leading zero
// digits in the low bytes.
constexpr uint32_t justifiedDigitsValue(uint64_t x)
{
    x = (x * (256 * 10 + 1)) >> 8; // each byte is 0 to 9: no carries between pairs
    x = ((x & 0x00FF00FF00FF00FFull) * (65536 * 100 + 1)) >> 16;
    x = ((x & 0x0000FFFF0000FFFFull) * ((uint64_t(1) << 32) * 10000 + 1)) >> 32;
    return uint32_t(x);
}

// The value of the `n` (1 to 8) ASCII digits in the low bytes of `v`. Subtracting '0' borrows only
// upwards, out of the bytes that the shift drops.
constexpr uint32_t digitsValue(uint64_t v, unsigned n)
{
    return justifiedDigitsValue((v - '0' * ones) << (8 * (8 - n)));
}

} // namespace lex

/// The end of the run of ASCII letters that starts at `p`.
inline const char *scanLetters(const char *p, const char *end)
{
    while (end - p >= 8) {
        if (const uint64_t m = lex::nonLetters(lex::load8(p)))
            return p + std::countr_zero(m) / 8;
        p += 8;
    }
    while (p < end && isLetter(*p))
        ++p;
    return p;
}

/// Reads the digits at `p` into `value` (capped at INT_MAX) and answers their end.
inline const char *scanNumber(const char *p, const char *end, int64_t &value)
{
    if (end - p >= 8) {
        const uint64_t v = lex::load8(p);
        const uint64_t m = lex::nonDigits(v);
        if (m) {
            // Most parameters have one or two digits: those skip the multiply chain.
            const unsigned n = unsigned(std::countr_zero(m)) / 8;
            const int64_t d0 = int64_t(v & 0xf), d1 = int64_t(v >> 8 & 0xf);
            value = n == 0 ? 0 : n == 1 ? d0 : n == 2 ? d0 * 10 + d1 : lex::digitsValue(v, n);
            return p + n;
        }
    }
    int64_t v = 0;
    while (p < end && isDigit(*p)) {
        if (v < INT_MAX)
            v = v * 10 + (*p - '0');
        ++p;
    }
    value = std::min<int64_t>(v, INT_MAX);
    return p;
}

/// The end of the span of plain text (plainTable) that starts at `p`.
inline const char *scanPlain(const char *p, const char *end)
{
#if defined(__SSE2__)
    // Signed bytes below 0x20 are the control characters and every byte from 0x80.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i del = _mm_set1_epi8(0x7f);
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(v, tab), _mm_cmplt_epi8(v, space));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, open)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, del)));
        if (const int m = _mm_movemask_epi8(_mm_or_si128(control, special)))
            return p + std::countr_zero(unsigned(m));
        p += 16;
    }
#endif
    while (p < end && plainTable[uchar(*p)])
        ++p;
    return p;
}

/// The first brace or backslash at or after `p`, or `end`: the rest of a skipped group is
/// stepped over between them.
inline const char *scanToStructure(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, backslash),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
        if (const int m = _mm_movemask_epi8(hit))
            return p + std::countr_zero(unsigned(m));
        p += 16;
    }
#endif
    while (p < end && *p != '\\' && *p != '{' && *p != '}')
        ++p;
    return p;
}

/// UTF-16 characters gathered for one append: room is made without filling it, and the common
/// case (a few characters) never allocates again after the first run.
class CharBuffer
{
public:
    [[nodiscard]] bool empty() const { return m_size == 0; }
    [[nodiscard]] size_t size() const { return m_size; }
    [[nodiscard]] const char16_t *data() const { return m_data.get(); }
    void clear() { m_size = 0; }
    /// Room for `n` more characters at the end, counted in the size.
    char16_t *extend(size_t n)
    {
        // Sixteen spare characters past the size, for the widening step of appendLatin1().
        if (m_size + n + 16 > m_capacity)
            grow(m_size + n + 16);
        char16_t *at = m_data.get() + m_size;
        m_size += n;
        return at;
    }
    /// Widens the bytes from `from` to `to`; bytes up to `readable` (at or past `to`) may be
    /// read, so that a short span takes one step instead of one per byte.
    [[gnu::always_inline]] void appendLatin1(const char *from, const char *to, const char *readable)
    {
        char16_t *out = extend(size_t(to - from));
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const auto widen16 = [&zero](const char *in, char16_t *at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 8), _mm_unpackhi_epi8(v, zero));
        };
        for (; to - from >= 16; from += 16, out += 16)
            widen16(from, out);
        // The rest in one step where it can be read: what lands past the end is spare room.
        if (from < to && readable - from >= 16) {
            widen16(from, out);
            return;
        }
#else
        (void)readable;
#endif
        while (from < to)
            *out++ = uchar(*from++);
    }
    void appendLatin1(const char *from, const char *to) { appendLatin1(from, to, to); }
    void append(const char16_t *from, size_t n) { std::memcpy(extend(n), from, n * sizeof(char16_t)); }

private:
    [[gnu::noinline]] void grow(size_t needed)
    {
        const size_t capacity = std::max<size_t>({needed, m_capacity * 2, 256});
        auto bigger = std::make_unique_for_overwrite<char16_t[]>(capacity);
        if (m_size)
            std::memcpy(bigger.get(), m_data.get(), m_size * sizeof(char16_t));
        m_data = std::move(bigger);
        m_capacity = capacity;
    }

    std::unique_ptr<char16_t[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

/// A control word's letters as three little-endian words, zero-padded, so that looking one up
/// compares integers.
struct PackedName {
    static constexpr size_t MaxLength = 24;
    uint64_t part[3] = {0, 0, 0};

    /// The `length` (at most MaxLength) letters at `w`, where MaxLength bytes can be read.
    static PackedName load(const char *w, size_t length)
    {
        const auto part = [w, length](size_t i) {
            const uint64_t v = lex::load8(w + i * 8);
            const size_t have = length - i * 8;
            return have >= 8 ? v : v & ((uint64_t(1) << (have * 8)) - 1);
        };
        PackedName p;
        p.part[0] = part(0);
        if (length > 8) {
            p.part[1] = part(1);
            if (length > 16)
                p.part[2] = part(2);
        }
        return p;
    }
    static constexpr PackedName of(std::string_view name)
    {
        PackedName p;
        for (size_t n = 0; n < name.size() && n < MaxLength; ++n)
            p.part[n / 8] |= uint64_t(uchar(name[n])) << ((n % 8) * 8);
        return p;
    }
    /// The word at `w` of `length` letters, wherever it lies before `end`.
    static PackedName at(const char *w, size_t length, const char *end)
    {
        return end - w >= qsizetype(MaxLength) ? load(w, length) : of(std::string_view(w, length));
    }
    friend bool operator==(const PackedName &, const PackedName &) = default;

    /// A slot in a power-of-two table of 2^bits slots.
    template<unsigned Bits>
    constexpr size_t slot() const
    {
        const uint64_t h = (part[0] ^ part[1] * 0xC2B2AE3D27D4EB4Full ^ part[2] * 0x165667B19E3779F9ull)
            * 0x9E3779B97F4A7C15ull;
        return size_t(h >> (64 - Bits));
    }
};

/// A control word lexed in one step: its letters packed, its parameter, and the byte after its
/// delimiter.
struct ShortWord {
    PackedName name;
    size_t length = 0;
    const char *next = nullptr;
    int param = 0;
    bool hasParam = false;
};

/// Room that lexShortWord() may read past the word's first letter.
inline constexpr qsizetype ShortWordRoom = 32;

/// Lexes the control word whose letters start at `p`, with at least ShortWordRoom bytes before
/// `end`: two loads find and pack up to fifteen letters, where the general path loops and packs
/// again. Answers false for a word of sixteen letters or more, which the general path reads.
inline bool lexShortWord(const char *p, const char *end, ShortWord &out)
{
    const uint64_t w0 = lex::load8(p);
    size_t n;
    uint64_t part0 = w0, part1 = 0;
    if (const uint64_t m0 = lex::nonLetters(w0)) {
        n = size_t(std::countr_zero(m0)) / 8;
        part0 &= (uint64_t(1) << (n * 8)) - 1; // n < 8: the shift stays in range
    } else {
        const uint64_t w1 = lex::load8(p + 8);
        const uint64_t m1 = lex::nonLetters(w1);
        if (!m1)
            return false;
        const size_t more = size_t(std::countr_zero(m1)) / 8;
        n = 8 + more;
        part1 = w1 & ((uint64_t(1) << (more * 8)) - 1);
    }
    out.name.part[0] = part0;
    out.name.part[1] = part1;
    out.name.part[2] = 0;
    out.length = n;
    const char *q = p + n;
    out.hasParam = false;
    out.param = 0;
    if (*q == '-' || isDigit(*q)) {
        const bool negative = *q == '-';
        q += negative;
        int64_t v = 0;
        q = scanNumber(q, end, v);
        out.param = int(negative ? -v : v);
        out.hasParam = true;
    }
    q += q < end && *q == ' '; // a parameter of many digits can reach the end
    out.next = q;
    return true;
}

/// A control word of one to seven letters, most words of a file, lexed without a loop or a
/// branch on its shape: its letters as one little-endian word (zero-padded), where its parameter's
/// digits are, and the byte after its delimiter. The parameter's value is worked out only when
/// asked for: most words that other programs write mean nothing here.
struct TinyWord {
    uint64_t key = 0;
    const char *digits = nullptr; ///< the parameter's first digit, after its sign
    const char *next = nullptr;
    unsigned length = 0;
    unsigned digitCount = 0;      ///< 0 to 7
    bool negative = false;

    [[nodiscard]] bool hasParam() const { return negative || digitCount; }
    /// The parameter; its digits lie where ShortWordRoom bytes from the word's start can be read.
    [[nodiscard]] int param() const
    {
        // The digits to the top, in two shifts so that none of them is a whole word wide.
        const uint64_t x = ((lex::load8(digits) - '0' * lex::ones) << 1) << (63 - 8 * digitCount);
        const int value = int(lex::justifiedDigitsValue(x));
        return negative ? -value : value;
    }
};

/// Lexes the control word whose letters start at `p`, with at least ShortWordRoom bytes readable
/// from `p`. Answers false, lexing nothing, unless it has one to seven letters and a parameter of
/// at most seven digits.
inline bool lexTinyWord(const char *p, TinyWord &out)
{
#if defined(__SSE2__)
    // One load classifies the sixteen bytes that hold the word, its parameter and delimiter.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i folded = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const auto within = [](__m128i x, char most) { return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(most)), x); };
    const unsigned letters = unsigned(_mm_movemask_epi8(within(folded, 'z' - 'a')));
    const unsigned digits = unsigned(_mm_movemask_epi8(within(digit, 9)));
    const unsigned n = unsigned(std::countr_one(letters));
    if (n - 1 >= 7) // none, or eight or more
        return false;
    const unsigned negative = p[n] == '-';
    const unsigned start = n + negative;
    const unsigned count = unsigned(std::countr_one(digits >> start));
    if (count >= 8)
        return false;
    const unsigned end = start + count; // at most fifteen
    out.key = uint64_t(_mm_cvtsi128_si64(v)) & ((uint64_t(1) << (8 * n)) - 1);
    out.next = p + end + (p[end] == ' ');
#else
    const uint64_t w = lex::load8(p);
    const uint64_t nl = lex::nonLetters(w);
    if (!nl || (nl & 0x80))
        return false;
    const unsigned n = unsigned(std::countr_zero(nl)) / 8;
    const unsigned negative = p[n] == '-';
    const unsigned start = n + negative;
    const uint64_t nd = lex::nonDigits(lex::load8(p + start));
    if (!nd)
        return false;
    const unsigned count = unsigned(std::countr_zero(nd)) / 8;
    const unsigned end = start + count;
    out.key = w & ((uint64_t(1) << (8 * n)) - 1);
    out.next = p + end + (p[end] == ' ');
#endif
    out.digits = p + start;
    out.length = n;
    out.digitCount = count;
    out.negative = negative;
    return true;
}

} // namespace platform::rtf
