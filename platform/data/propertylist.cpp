// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/propertylist.h"

#include "platform/base/fileio.h"
#include "platform/data/atomicfile.h"
#include "platform/data/binaryplistcheck.h"

#include <algorithm>
#include <QFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <clocale>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Seconds between the Unix epoch and the property-list epoch, 2001-01-01 00:00:00 UTC.
constexpr qint64 kPlistEpoch = 978307200;

// Lets PlistPtr free a whole libplist tree: plist_free also releases the children of the node it
// is given, so a node already placed inside another must not stay in a PlistPtr of its own.
struct PlistDeleter {
    void operator()(void *node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist formats and parses reals with the C library, which follows the process's LC_NUMERIC (Qt
// sets it from the environment); a comma locale would write "0,5" and read "0.5" as 0. Every call
// into libplist runs in the C locale, for this thread only.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        // Made once, on first use, and kept for the life of the process, since threads may have it
        // installed at any later time. If newlocale fails the scope changes nothing, and the null
        // m_previous tells the destructor so.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        if (cLocale)
            m_previous = uselocale(cLocale);
    }
    ~CLocaleScope()
    {
        // uselocale returned the thread's earlier setting, which is non-null even when the thread
        // was simply following the global locale, so null here can only mean that no switch was
        // made.
        if (m_previous)
            uselocale(m_previous);
    }
    // A copy would restore the earlier locale a second time, possibly after another scope had set
    // its own.
    CLocaleScope(const CLocaleScope &) = delete;
    CLocaleScope &operator=(const CLocaleScope &) = delete;

private:
    // The locale to put back, or null when the constructor left the thread alone.
    locale_t m_previous = locale_t(nullptr);
};

// Callers may pass a null error pointer when they don't want the reason, so the failure paths here
// report through this helper instead of writing to the pointer directly.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// --- Nesting checks made before libplist parses (its parsers recurse without a limit). ---

// The deepest nesting of <array> and <dict> elements; -1 when a closing tag does not match.
int xmlNestingDepth(const QByteArray &data, int limit)
{
    int depth = 0;
    int deepest = 0;
    const char *p = data.constData();
    const char *end = p + data.size();
    // The remaining length is compared first because the data is searched as raw bytes up to end:
    // a tag cut off at the end must not make memcmp read past it.
    auto startsWith = [&](const char *at, const char *text) {
        const size_t n = std::strlen(text);
        return static_cast<size_t>(end - at) >= n && std::memcmp(at, text, n) == 0;
    };
    // Returns the position just after the marker, or end when the marker is missing, so an
    // unclosed comment or CDATA section finishes the scan.
    auto skipPast = [&](const char *at, const char *marker) -> const char * {
        const size_t n = std::strlen(marker);
        for (; static_cast<size_t>(end - at) >= n; ++at) {
            if (std::memcmp(at, marker, n) == 0)
                return at + n;
        }
        return end;
    };
    // Walks from tag to tag, counting up at an opening container and down at a closing one. For
    // <array><dict/><array></array></array> the depth goes 1, 1, 2, 1, 0 and the result is 2.
    // Other elements, such as <string> or <key>, leave the count as it is.
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!p)
            break;
        // Tags inside a comment or a CDATA section are plain text to an XML parser; counting them
        // here would shift the depth away from the real nesting.
        if (startsWith(p, "<!--")) {
            p = skipPast(p + 4, "-->");
            continue;
        }
        if (startsWith(p, "<![CDATA[")) {
            p = skipPast(p + 9, "]]>");
            continue;
        }
        const char *close = static_cast<const char *>(std::memchr(p, '>', static_cast<size_t>(end - p)));
        if (!close)
            break;
        // <dict/> and <array/> open no level, and no closing tag will follow to take one off
        // again.
        const bool selfClosing = close > p && close[-1] == '/';
        // Matching on the start of the name also covers tags with spaces or attributes before the
        // '>'.
        if (startsWith(p, "</array") || startsWith(p, "</dict")) {
            if (--depth < 0)
                return -1;
        } else if ((startsWith(p, "<array") || startsWith(p, "<dict")) && !selfClosing) {
            deepest = std::max(deepest, ++depth);
            // Stops at the first level past the limit, so the value returned is then limit + 1 and
            // not the true depth. That is enough for the caller, which only compares it with the
            // limit.
            if (deepest > limit)
                return deepest;
        }
        p = close + 1;
    }
    return deepest;
}

quint64 readBigEndian(const uchar *p, int size)
{
    // The first byte is the most significant: 0x01 0x2C gives 1 * 256 + 44 = 300. Sizes up to 8
    // fit the result, and the callers check their sizes against that before reading.
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Checks a binary property list's object graph before libplist expands it: sizes in range, no
// reference cycles, nesting no deeper than the limit, and an expanded size within the limits. An
// object referred to from several places is copied into each of them, so a few hundred bytes of
// objects sharing references can stand for gigabytes; the expanded size counts an object each
// time a reference to it is met. Returns an error text, empty when sound.
QString checkBinaryStructure(const QByteArray &data, const PlistReadOptions &options)
{
    // A limit of zero or less counts as 1, so that a root container holding only scalars is still
    // accepted. readPropertyList clamps the same way, which keeps this check and toVariant in
    // agreement.
    const int limit = std::max(1, options.maxDepth);
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint64 size = static_cast<quint64>(data.size());
    // Room for the 8-byte header and the 32-byte trailer. Without this check the trailer pointer
    // below would start before the data.
    if (size < 8 + 32)
        return QStringLiteral("binary property list too short");
    const uchar *trailer = bytes + size - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = readBigEndian(trailer + 8, 8);
    const quint64 top = readBigEndian(trailer + 16, 8);
    const quint64 tableOffset = readBigEndian(trailer + 24, 8);
    // The later index arithmetic rests on these checks: the offset table lies between the header
    // and the trailer, holds an entry for each of the count objects, and top is one of them. The
    // last test divides instead of multiplying, because count * offsetSize could overflow for a
    // damaged count.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count
        || count > size || tableOffset < 8 || tableOffset >= size - 32
        || count > (size - 32 - tableOffset) / static_cast<quint64>(offsetSize))
        return QStringLiteral("binary property list has a damaged trailer");

    // Needs index < count, which holds for top by the trailer check and for other objects by the
    // check on references in children().
    auto objectOffset = [&](quint64 index) {
        return readBigEndian(bytes + tableOffset + index * static_cast<quint64>(offsetSize), offsetSize);
    };
    // An object's count (of elements, characters or bytes) and where its contents start.
    auto objectCount = [&](quint64 at, quint64 &n, quint64 &pos) -> bool {
        // The low four bits hold the count itself up to 14; the value 15 means that an integer
        // object follows with the real count. So 0xA3 starts an array of 3, while 0xAF 0x10 0x14
        // starts an array of 20, with its contents three bytes after the marker.
        n = bytes[at] & 0x0F;
        pos = at + 1;
        if (n != 0x0F)
            return true;
        if (pos >= tableOffset || (bytes[pos] >> 4) != 0x1)
            return false;
        // The width is stored as a power of two, so a low nibble of 0 to 3 gives 1, 2, 4 or 8
        // bytes. Wider counts are refused, since readBigEndian returns 64 bits.
        const int intSize = 1 << (bytes[pos] & 0x0F);
        if (intSize > 8 || pos + 1 + static_cast<quint64>(intSize) > tableOffset)
            return false;
        n = readBigEndian(bytes + pos + 1, intSize);
        pos += 1 + static_cast<quint64>(intSize);
        // No object can hold more elements than the file has bytes. The bound also keeps the n * 2
        // in children() from overflowing.
        return n <= size;
    };
    // The references a container holds (arrays, sets, dictionaries) and the bytes a leaf brings;
    // false when out of bounds.
    auto children = [&](quint64 index, std::vector<quint64> &out, bool &container, quint64 &leafBytes) -> bool {
        out.clear();
        container = false;
        leafBytes = 0;
        const quint64 at = objectOffset(index);
        // Objects live between the header and the offset table; an offset elsewhere would read
        // header, table or trailer bytes as an object.
        if (at < 8 || at >= tableOffset)
            return false;
        const int kind = bytes[at] >> 4;
        quint64 n = 0;
        quint64 pos = 0;
        if (kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0x7) {
            if (!objectCount(at, n, pos))
                return false;
            // This kind counts two-byte units, so a count of 5 brings 10 bytes.
            leafBytes = kind == 0x6 ? n * 2 : n;
            return true;
        }
        if (kind != 0xA && kind != 0xC && kind != 0xD) {
            // The remaining leaf kinds are charged a flat 8 bytes, whatever width they are stored
            // in.
            leafBytes = 8;
            return true;
        }
        container = true;
        if (!objectCount(at, n, pos))
            return false;
        // A dictionary stores a key reference and a value reference for each entry, so 3 entries
        // mean 6 references. The keys are walked like other children and count towards the
        // expanded size.
        const quint64 refs = kind == 0xD ? n * 2 : n;
        // Dividing avoids an overflow in refs * refSize. The subtraction cannot wrap, because
        // objectCount leaves pos at or before tableOffset. Checking before reserve() also keeps a
        // damaged count from asking for a huge allocation.
        if (refs > (tableOffset - pos) / static_cast<quint64>(refSize))
            return false;
        out.reserve(refs);
        for (quint64 i = 0; i < refs; ++i) {
            const quint64 ref = readBigEndian(bytes + pos + i * static_cast<quint64>(refSize), refSize);
            // The walk uses references as indexes into state, depthOf and sizeOf, which have count
            // entries each.
            if (ref >= count)
                return false;
            out.push_back(ref);
        }
        return true;
    };

    // An iterative depth-first walk from the top object with memoised results (each object's
    // graph is walked once): the longest chain of containers, and the objects and bytes it
    // expands to. Sums stop just past the limits, so they cannot overflow.
    const quint64 maxObjects = static_cast<quint64>(std::max<qsizetype>(1, options.maxExpandedObjects));
    // A negative limit becomes 0 here; cast straight to unsigned it would turn into an enormous
    // allowance.
    const quint64 maxBytes = static_cast<quint64>(std::max<qsizetype>(0, options.maxExpandedBytes));
    // What an object grows to once its shared references are copied out. With a 5-byte string
    // referred to ten times by one array, that array is 11 objects and 50 bytes; an outer array
    // with ten references to it is 111 objects and 500 bytes, though only three objects are
    // stored.
    struct Expanded {
        quint64 objects = 0;
        quint64 bytes = 0;
        void add(const Expanded &other, quint64 objectCap, quint64 byteCap)
        {
            // Capping at one past the limit keeps the sum small while tooLarge() can still tell it
            // from a total that exactly meets the limit.
            objects = std::min(objects + other.objects, objectCap + 1);
            bytes = std::min(bytes + other.bytes, byteCap + 1);
        }
    };
    // Active means the container is on the stack now, so meeting it again is a cycle. Done means
    // its entries in depthOf and sizeOf are final and can be reused without another walk.
    enum : uchar { Unvisited, Active, Done };
    // The trailer check tied count to the table's real size, so these arrays stay in proportion to
    // the input.
    std::vector<uchar> state(count, Unvisited);
    std::vector<int> depthOf(count, 0);
    std::vector<Expanded> sizeOf(count);
    // One container being walked: its references, the next one to look at, the greatest depth
    // among the children finished so far, and the running expanded size. An explicit stack takes
    // the place of recursion, so deep input cannot exhaust the call stack.
    struct Frame {
        quint64 index;
        std::vector<quint64> kids;
        size_t next = 0;
        int deepest = 0;
        Expanded expanded;
    };
    std::vector<Frame> stack;
    std::vector<quint64> kids;
    bool container = false;
    quint64 leafBytes = 0;
    const auto tooLarge = [&](const Expanded &e) { return e.objects > maxObjects || e.bytes > maxBytes; };
    const QString tooLargeText = QStringLiteral("binary property list expands past %1 objects or %2 bytes "
                                                "(its objects share references)")
                                     .arg(maxObjects)
                                     .arg(maxBytes);
    if (!children(top, kids, container, leafBytes))
        return QStringLiteral("binary property list has a damaged object");
    // A lone scalar has no nesting and is a single object, which the object limit of at least 1
    // allows, so only its bytes need checking.
    if (!container)
        return leafBytes > maxBytes ? tooLargeText : QString();
    // The {1, 0} counts the container itself as one object that brings no bytes of its own.
    stack.push_back({top, kids, 0, 0, {1, 0}});
    state[top] = Active;
    const QString tooDeep = QStringLiteral("property list nested deeper than %1").arg(limit);
    while (!stack.empty()) {
        // This reference is good only until the stack is pushed or popped, as either can
        // invalidate it. The loop fetches it afresh each time round, and the push below is
        // followed directly by continue.
        Frame &frame = stack.back();
        if (frame.next < frame.kids.size()) {
            const quint64 child = frame.kids[frame.next++];
            if (state[child] == Active)
                return QStringLiteral("binary property list refers to itself");
            // A finished object is not walked again, but its whole size is added again, because
            // libplist will make another copy for this reference.
            if (state[child] == Done) {
                frame.deepest = std::max(frame.deepest, depthOf[child]);
                frame.expanded.add(sizeOf[child], maxObjects, maxBytes);
                if (tooLarge(frame.expanded))
                    return tooLargeText;
                continue;
            }
            if (!children(child, kids, container, leafBytes))
                return QStringLiteral("binary property list has a damaged object");
            if (!container) {
                // depthOf stays 0 for a leaf, so a container of leaves gets depth 1, matching the
                // rule that the root counts as 1.
                state[child] = Done;
                sizeOf[child] = {1, leafBytes};
                frame.expanded.add(sizeOf[child], maxObjects, maxBytes);
                if (tooLarge(frame.expanded))
                    return tooLargeText;
                continue;
            }
            // The stack holds the containers above the child, so its size plus one is the child's
            // depth along this path. Refusing here also bounds the stack's growth.
            if (static_cast<qsizetype>(stack.size()) + 1 > limit)
                return tooDeep;
            state[child] = Active;
            stack.push_back({child, kids, 0, 0, {1, 0}});
            continue;
        }
        // Copied out because pop_back destroys the frame, while the index is still needed to pass
        // the results up to the parent.
        const quint64 done = frame.index;
        depthOf[done] = frame.deepest + 1;
        sizeOf[done] = frame.expanded;
        state[done] = Done;
        stack.pop_back();
        if (!stack.empty()) {
            stack.back().deepest = std::max(stack.back().deepest, depthOf[done]);
            stack.back().expanded.add(sizeOf[done], maxObjects, maxBytes);
            if (tooLarge(stack.back().expanded))
                return tooLargeText;
        }
    }
    // The stack test sees only the path on which a container was first met. With a limit of 3, let
    // the top hold B and then A, where A also holds B and B holds C. B is walked from the top at
    // depth 2, then reused under A, so A gets depth 3 and the top gets 4, which is refused here.
    if (depthOf[top] > limit)
        return tooDeep;
    return {};
}

// --- libplist nodes to and from QVariant. ---

std::optional<QVariant> toVariant(plist_t node, int depth, int limit, QString *error)
{
    // Recurses with depth + 1 for children, and only containers are tested against the limit. The
    // deepest failing call sets the error; the levels above free their iterators and pass the
    // empty result up.
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return QVariant(v != 0);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // libplist keeps every integer as 64 bits without a sign; stored files hold signed ones.
        return QVariant(static_cast<qint64>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return QVariant(v);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        // The text belongs to the node and is not freed here. QString makes its own copy, so the
        // result outlives the tree.
        const char *p = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(p, static_cast<qsizetype>(length)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char *p = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(p, static_cast<qsizetype>(length)));
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The stored form is seconds as a double; libplist cuts off its fraction toward zero and
        // hands it back unsigned, so before 2001 the fraction counts back from the whole seconds.
        // (Within the second before 2001 the sign is lost; that one second reads as after.)
        // The double's last bits make 678 ms come back as 677.999: rounded to the millisecond.
        const qint64 fractionMs = (qint64(std::abs(usec)) + 500) / 1000;
        // For sec = -1 and usec = 500000, a second and a half before the epoch, this gives
        // 978307199000 - 500 = 978307198500 ms.
        const qint64 ms = (kPlistEpoch + sec) * 1000 + (sec < 0 ? -fractionMs : fractionMs);
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return QVariant::fromValue(PlistUid{v});
    }
    case PLIST_ARRAY: {
        if (depth > limit) {
            setError(error, QStringLiteral("property list nested deeper than %1").arg(limit));
            return std::nullopt;
        }
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(static_cast<qsizetype>(n));
        // An iterator: fetching item i walks the array from its start, quadratic over a large array.
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (uint32_t i = 0; i < n; ++i) {
            plist_t item = nullptr;
            plist_array_next_item(node, it, &item);
            // A failed conversion has already set its own error, so the text below is set only
            // when the iterator gave no item.
            auto v = item ? toVariant(item, depth + 1, limit, error) : std::nullopt;
            if (!v) {
                std::free(it);
                if (!item)
                    setError(error, QStringLiteral("malformed array"));
                return std::nullopt;
            }
            list.append(std::move(*v));
        }
        std::free(it);
        return QVariant(list);
    }
    case PLIST_DICT: {
        if (depth > limit) {
            setError(error, QStringLiteral("property list nested deeper than %1").arg(limit));
            return std::nullopt;
        }
        // XML has no UID element; a UID is written as a dictionary holding only "CF$UID".
        if (plist_dict_get_size(node) == 1) {
            // Both the single entry and its integer type are required; a dictionary with other
            // content under this key goes on to be read as an ordinary map.
            plist_t uid = plist_dict_get_item(node, "CF$UID");
            if (uid && plist_get_node_type(uid) == PLIST_UINT) {
                uint64_t v = 0;
                plist_get_uint_val(uid, &v);
                return QVariant::fromValue(PlistUid{v});
            }
        }
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null value marks the end of the dictionary. The key is a copy the caller must
            // free, while the value still belongs to the dictionary and must not be freed.
            if (!value) {
                std::free(key);
                break;
            }
            const QString name = QString::fromUtf8(key);
            std::free(key);
            auto v = toVariant(value, depth + 1, limit, error);
            if (!v) {
                std::free(it);
                return std::nullopt;
            }
            map.insert(name, std::move(*v));
        }
        std::free(it);
        return QVariant(map);
    }
    case PLIST_NONE:
        break;
    }
    setError(error, QStringLiteral("property list holds a value of unknown type"));
    return std::nullopt;
}

// XML 1.0 has no way to write these characters, not even as escapes; of the control characters
// below 0x20 it allows only tab, line feed and carriage return. Without this check the writer
// could produce a document that parsers refuse.
bool xmlCanCarry(const QString &s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// Builds the node tree from the leaves up, with each level owned by a PlistPtr until its parent
// takes it. A null result means failure with the error set, and whatever was built so far is freed
// on the way out.
PlistPtr fromVariant(const QVariant &value, PlistFormat format, int depth, QString *error)
{
    // Bounds this function's own recursion, separately from maxDepth on the reading side. Scalars
    // count too: the root is at depth 1, so a string inside 512 nested arrays is at 513 and is
    // refused.
    if (depth > 512) {
        setError(error, QStringLiteral("value nested too deeply for a property list"));
        return nullptr;
    }
    const auto newString = [&](const QString &s) -> PlistPtr {
        if (format == PlistFormat::Xml && !xmlCanCarry(s)) {
            setError(error, QStringLiteral("a string holds a control character that XML cannot carry"));
            return nullptr;
        }
        // libplist takes C strings: a NUL would cut the string short without a word.
        if (s.contains(QChar(0))) {
            // For XML the check above has already refused a NUL, so this one matters for the
            // binary format.
            setError(error, QStringLiteral("a string holds a NUL character"));
            return nullptr;
        }
        return PlistPtr(plist_new_string(s.toUtf8().constData()));
    };
    // PlistUid is a custom type whose id is assigned at run time, so it cannot be a case label in
    // the switch below.
    if (value.metaType() == QMetaType::fromType<PlistUid>())
        return PlistPtr(plist_new_uid(value.value<PlistUid>().value));

    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong v = value.toULongLong();
        // toVariant reads integers back as signed, so 2^63 would return as a negative number.
        // Refusing it keeps a written value equal to the one read.
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            setError(error, QStringLiteral("integer %1 is too large for a property list").arg(v));
            return nullptr;
        }
        return PlistPtr(plist_new_uint(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return newString(value.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) {
            setError(error, QStringLiteral("invalid date"));
            return nullptr;
        }
        const qint64 ms = dt.toMSecsSinceEpoch() - kPlistEpoch * 1000;
        // Rounds down, not toward zero, so that the remainder is never negative. For ms = -1500
        // this gives -((1500 + 999) / 1000) = -2, and the call below passes 500000 microseconds:
        // -2 + 0.5 = -1.5 seconds.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        // libplist takes the seconds as 32 bits, counted from 2001, which reaches about 68 years
        // either way; the cast below would wrap for a date beyond that.
        if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max()) {
            setError(error, QStringLiteral("date out of the range a property list holds"));
            return nullptr;
        }
        return PlistPtr(plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>((ms - sec * 1000) * 1000)));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        PlistPtr array(plist_new_array());
        for (const QVariant &item : value.toList()) {
            PlistPtr node = fromVariant(item, format, depth + 1, error);
            if (!node)
                return nullptr;
            // The array takes ownership of the node, hence release(). If a later item fails,
            // freeing the array frees the items already added.
            plist_array_append_item(array.get(), node.release());
        }
        return array;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        PlistPtr dict(plist_new_dict());
        // toMap() also converts a QVariantHash, and since a QVariantMap is sorted by key, entries
        // are added in key order whichever type came in.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (format == PlistFormat::Xml && !xmlCanCarry(it.key())) {
                setError(error, QStringLiteral("a key holds a control character that XML cannot carry"));
                return nullptr;
            }
            // Keys go to libplist as C strings too, so "a\0b" would be stored as "a" and could
            // replace another entry of that name.
            if (it.key().contains(QChar(0))) {
                setError(error, QStringLiteral("a key holds a NUL character"));
                return nullptr;
            }
            PlistPtr node = fromVariant(it.value(), format, depth + 1, error);
            if (!node)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), node.release());
        }
        return dict;
    }
    default:
        break;
    }
    if (!value.isValid())
        setError(error, QStringLiteral("a property list cannot hold an empty value"));
    else
        setError(error, QStringLiteral("a property list cannot hold a value of type %1")
                            .arg(QString::fromLatin1(value.metaType().name())));
    return nullptr;
}

} // namespace

// Works in stages, cheapest first: size, format and structure are checked on the raw bytes, then
// libplist parses, then toVariant copies the tree into Qt types. The structure checks must stay
// ahead of the parse, as they bound the recursion and expansion that happen inside it.
std::optional<QVariant> readPropertyList(const QByteArray &data, QString *error, const PlistReadOptions &options,
                                         PlistFormat *format)
{
    if (data.size() > options.maxBytes) {
        setError(error, QStringLiteral("property list of %1 bytes exceeds the limit of %2 bytes")
                            .arg(data.size())
                            .arg(options.maxBytes));
        return std::nullopt;
    }
    // maxBytes is the caller's choice and may be larger than this, while libplist takes a 32-bit
    // length. This check keeps the casts below from cutting the size short.
    if (data.size() > std::numeric_limits<int32_t>::max()) {
        setError(error, QStringLiteral("property list too large"));
        return std::nullopt;
    }
    const int limit = std::max(1, options.maxDepth);
    // Only this exact header selects the binary parser; other input is treated as XML and must
    // contain "<plist" somewhere, as an XML declaration or a DOCTYPE may come before it.
    const bool binary = data.startsWith("bplist00");
    if (binary) {
        const QString problem = checkBinaryStructure(data, options);
        if (!problem.isEmpty()) {
            setError(error, problem);
            return std::nullopt;
        }
    } else {
        if (!data.contains("<plist")) {
            setError(error, QStringLiteral("not a property list"));
            return std::nullopt;
        }
        const int depth = xmlNestingDepth(data, limit);
        if (depth > limit) {
            setError(error, QStringLiteral("property list nested deeper than %1").arg(limit));
            return std::nullopt;
        }
    }

    // toVariant gets its keys as C strings, so a key with a NUL inside would be read shortened and
    // could fall together with another key.
    if (binary && !binaryPlistKeysAreClean(data)) {
        setError(error, QStringLiteral("binary property list with a NUL character in a key"));
        return std::nullopt;
    }
    plist_t root = nullptr;
    {
        // The inner block puts the thread's own locale back as soon as parsing ends, before the
        // conversion to Qt types.
        CLocaleScope cLocale;
        if (binary)
            plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &root);
        else
            plist_from_xml(data.constData(), static_cast<uint32_t>(data.size()), &root);
    }
    // Success is judged by the root pointer and not by the return value of the parse call.
    if (!root) {
        setError(error, binary ? QStringLiteral("malformed binary property list")
                               : QStringLiteral("malformed XML property list"));
        return std::nullopt;
    }
    PlistPtr owner(root);
    auto value = toVariant(root, 1, limit, error);
    // The caller's format is set only on success; after a failure it keeps its earlier value.
    if (value && format)
        *format = binary ? PlistFormat::Binary : PlistFormat::Xml;
    return value;
}

std::optional<QVariant> readPropertyListFile(const QString &path, QString *error, const PlistReadOptions &options,
                                             PlistFormat *format)
{
    FileReadError readError;
    // The size cap is passed to the file read as well, so an oversized file is refused there,
    // before its contents reach the parser.
    const std::optional<QByteArray> data = readRegularFile(path, options.maxBytes, &readError);
    if (!data) {
        setError(error, readError.kind == FileReadError::TooLarge
                            ? QStringLiteral("%1 is more than the limit of %2 bytes").arg(path).arg(options.maxBytes)
                            : readError.message);
        return std::nullopt;
    }
    return readPropertyList(*data, error, options, format);
}

std::optional<QByteArray> writePropertyList(const QVariant &value, PlistFormat format, QString *error)
{
    PlistPtr root = fromVariant(value, format, 1, error);
    if (!root)
        return std::nullopt;
    char *out = nullptr;
    uint32_t length = 0;
    // Lasts until the function returns and so covers both encoders, which turn reals into text or
    // bytes.
    CLocaleScope cLocale;
    if (format == PlistFormat::Binary) {
        plist_to_bin(root.get(), &out, &length);
        if (!out) {
            setError(error, QStringLiteral("cannot encode the binary property list"));
            return std::nullopt;
        }
        // The encoder's buffer is copied and then given back through libplist's own free function,
        // since libplist allocated it.
        QByteArray bytes(out, static_cast<qsizetype>(length));
        plist_to_bin_free(out);
        return bytes;
    }
    plist_to_xml(root.get(), &out, &length);
    if (!out) {
        setError(error, QStringLiteral("cannot encode the XML property list"));
        return std::nullopt;
    }
    QByteArray bytes(out, static_cast<qsizetype>(length));
    plist_to_xml_free(out);
    return bytes;
}

bool writePropertyListFile(const QString &path, const QVariant &value, PlistFormat format, QString *error)
{
    const auto bytes = writePropertyList(value, format, error);
    // The value is encoded completely in memory first; if that fails, && stops before the file is
    // touched.
    return bytes && writeFileAtomically(path, *bytes, error);
}

// --- Typed accessors. ---

std::optional<QString> plistString(const QVariant &v)
{
    // Compares the stored type and does not ask whether a conversion exists: QVariant would
    // readily turn the integer 5 into the string "5", hiding a file with the wrong type. The
    // accessors below follow the same rule.
    if (v.metaType().id() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<bool> plistBool(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    return std::nullopt;
}

// readPropertyList yields qint64 for integers; the other widths are accepted for trees built in
// code. Booleans and reals give nothing, even a real with a whole value such as 2.0.
std::optional<qint64> plistInteger(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return v.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Beyond the signed range there is no correct qint64, so the answer is nothing and not a
        // wrapped negative number.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> plistDouble(const QVariant &v)
{
    const int id = v.metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float)
        return v.toDouble();
    // A whole number is often stored as an integer even where a real is meant. Integers beyond
    // 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (auto i = plistInteger(v))
        return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<QByteArray> plistData(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QDateTime> plistDate(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    return std::nullopt;
}

std::optional<QVariantList> plistArray(const QVariant &v)
{
    const int id = v.metaType().id();
    // Besides the QVariantList that reading produces, a QStringList built in code is accepted; its
    // items come out as QString values.
    if (id == QMetaType::QVariantList || id == QMetaType::QStringList)
        return v.toList();
    return std::nullopt;
}

std::optional<QVariantMap> plistDict(const QVariant &v)
{
    const int id = v.metaType().id();
    // A QVariantHash is accepted as well, matching what fromVariant can write.
    if (id == QMetaType::QVariantMap || id == QMetaType::QVariantHash)
        return v.toMap();
    return std::nullopt;
}

std::optional<PlistUid> plistUid(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<PlistUid>())
        return v.value<PlistUid>();
    return std::nullopt;
}

std::optional<QString> plistString(const QVariantMap &map, const QString &key)
{
    // value() returns an invalid QVariant for an absent key, and its type matches none of the
    // accessors. Absent and wrongly typed values therefore give the same result, here and in the
    // other map overloads below.
    return plistString(map.value(key));
}

std::optional<bool> plistBool(const QVariantMap &map, const QString &key)
{
    return plistBool(map.value(key));
}

std::optional<qint64> plistInteger(const QVariantMap &map, const QString &key)
{
    return plistInteger(map.value(key));
}

std::optional<double> plistDouble(const QVariantMap &map, const QString &key)
{
    return plistDouble(map.value(key));
}

std::optional<QByteArray> plistData(const QVariantMap &map, const QString &key)
{
    return plistData(map.value(key));
}

std::optional<QDateTime> plistDate(const QVariantMap &map, const QString &key)
{
    return plistDate(map.value(key));
}

std::optional<QVariantList> plistArray(const QVariantMap &map, const QString &key)
{
    return plistArray(map.value(key));
}

std::optional<QVariantMap> plistDict(const QVariantMap &map, const QString &key)
{
    return plistDict(map.value(key));
}

std::optional<PlistUid> plistUid(const QVariantMap &map, const QString &key)
{
    return plistUid(map.value(key));
}

// All or nothing: one item that is not a string makes the whole result empty, so a caller never
// gets a list with entries silently dropped. An array with no items gives an empty list, which
// differs from nothing.
std::optional<QStringList> plistStringArray(const QVariantMap &map, const QString &key)
{
    const auto list = plistArray(map.value(key));
    if (!list)
        return std::nullopt;
    QStringList strings;
    strings.reserve(list->size());
    for (const QVariant &item : *list) {
        auto s = plistString(item);
        if (!s)
            return std::nullopt;
        strings.append(*s);
    }
    return strings;
}

} // namespace platform
