// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/binaryplistcheck.h"

#include <optional>

namespace platform {

namespace {

// Searches a binary property list for dictionary keys that contain a zero character, and answers
// false at the first one. clean() reads the trailer into the members, which the other methods need
// to resolve references; then it walks the offset table and follows each dictionary's key
// references to their strings. What is out of bounds or malformed is passed over as true, so true
// does not mean the list is well formed. The scanner holds a reference, so the bytes must outlive
// it.
class Scanner
{
public:
    explicit Scanner(const QByteArray &data) : m_data(data) {}

    bool clean()
    {
        const qsizetype n = m_data.size();
        if (n < 8 + 32 || !m_data.startsWith("bplist"))
            return true;
        const qsizetype trailer = n - 32;
        m_offsetSize = quint8(m_data[trailer + 6]);
        m_refSize = quint8(m_data[trailer + 7]);
        const auto count = uint(trailer + 8, 8);
        const auto table = uint(trailer + 24, 8);
        if (!count || !table || m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return true;
        // Bounding both numbers by n first keeps the sum from overflowing. With n = 100 the
        // trailer starts at 68: five one-byte offsets from 63 end at 68 and pass, from 64 they do
        // not.
        if (*count > quint64(n) || *table > quint64(n) || *table + *count * m_offsetSize > quint64(trailer))
            return true;
        m_count = *count;
        m_table = qsizetype(*table);
        for (quint64 i = 0; i < m_count; ++i) {
            const auto offset = objectOffset(i);
            if (offset && quint8(m_data[*offset]) >> 4 == 0xD && !dictionaryKeysClean(*offset))
                return false;
        }
        return true;
    }

private:
    const QByteArray &m_data;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_count = 0;
    qsizetype m_table = 0;

    std::optional<quint64> uint(qsizetype at, int size) const
    {
        if (at < 0 || size < 1 || size > 8 || at + size > m_data.size())
            return std::nullopt;
        quint64 v = 0;
        // The first byte is the highest: 01 02 gives 258.
        for (int i = 0; i < size; ++i)
            v = (v << 8) | quint8(m_data[at + i]);
        return v;
    }

    std::optional<qsizetype> objectOffset(quint64 ref) const
    {
        if (ref >= m_count)
            return std::nullopt;
        const auto offset = uint(m_table + qsizetype(ref) * m_offsetSize, m_offsetSize);
        if (!offset || *offset >= quint64(m_data.size()))
            return std::nullopt;
        return qsizetype(*offset);
    }

    /// The element count of the object at `at` and where its contents start.
    std::optional<std::pair<quint64, qsizetype>> countOf(qsizetype at) const
    {
        // Counts up to 14 sit in the low half byte; 15 says that an integer object with the count
        // follows. 5F 10 14 gives size 1 << 0 = 1, count 20, and contents from at + 3.
        const int low = quint8(m_data[at]) & 0x0f;
        if (low != 0x0f)
            return std::pair<quint64, qsizetype>(quint64(low), at + 1);
        if (at + 1 >= m_data.size() || (quint8(m_data[at + 1]) >> 4) != 0x1)
            return std::nullopt;
        const int size = 1 << (quint8(m_data[at + 1]) & 0x0f);
        const auto v = uint(at + 2, size);
        if (!v)
            return std::nullopt;
        return std::pair<quint64, qsizetype>(*v, at + 2 + size);
    }

    bool dictionaryKeysClean(qsizetype at) const
    {
        const auto counted = countOf(at);
        if (!counted || counted->first > quint64(m_data.size()))
            return true;
        for (quint64 i = 0; i < counted->first; ++i) {
            // The key references come first and the value references after them, so this range
            // covers the keys alone.
            const auto ref = uint(counted->second + qsizetype(i) * m_refSize, m_refSize);
            const auto key = ref ? objectOffset(*ref) : std::nullopt;
            if (key && !stringClean(*key))
                return false;
        }
        return true;
    }

    bool stringClean(qsizetype at) const
    {
        const int type = quint8(m_data[at]) >> 4;
        if (type != 0x5 && type != 0x6 && type != 0x7)
            return true;
        const auto counted = countOf(at);
        if (!counted)
            return true;
        const int unit = type == 0x6 ? 2 : 1;
        const quint64 bytes = counted->first * quint64(unit);
        if (bytes > quint64(m_data.size() - counted->second))
            return true;
        for (qsizetype i = counted->second; i < counted->second + qsizetype(bytes); i += unit) {
            // A two-byte unit is zero only when both halves are: 00 41 is the letter A and passes.
            if (m_data[i] == 0 && (unit == 1 || m_data[i + 1] == 0))
                return false;
        }
        return true;
    }
};

} // namespace

bool binaryPlistKeysAreClean(const QByteArray &data)
{
    return Scanner(data).clean();
}

} // namespace platform
