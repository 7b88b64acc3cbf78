// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/attributedstring.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

namespace platform {

namespace {

// Edits rich text by cutting its list of attribute runs at the ends of a range, changing the runs
// in between and merging equal neighbours again. Text and runs describe the same characters: the
// runs start at 0, follow each other without gaps, cover the whole text and hold non-null
// attributes, and an empty text has none. Ranges are clipped on entry, so the inner steps can rely
// on valid indexes. The builder fills the same two members by appending, keeps spare room at the
// end of the text meanwhile, and hands out a finished string through take().
bool sameAttributes(const AttributesPtr &a, const AttributesPtr &b)
{
    return a == b || *a == *b;
}

// Null becomes the empty set here, because the rest of the code dereferences a run's attributes
// without checking.
AttributesPtr orEmpty(AttributesPtr p)
{
    return p ? std::move(p) : emptyAttributes();
}

} // namespace

AttributedString::AttributedString(const QString &text, const TextAttributes &attributes)
    : AttributedString(text, attributes.isEmpty() ? emptyAttributes() : std::make_shared<const TextAttributes>(attributes))
{}

AttributedString::AttributedString(const QString &text, AttributesPtr attributes) : m_text(text)
{
    if (!m_text.isEmpty())
        m_runs.append(Run{0, m_text.size(), orEmpty(std::move(attributes))});
}

TextRange AttributedString::clipped(TextRange range) const
{
    const qsizetype len = m_text.size();
    const qsizetype loc = std::clamp<qsizetype>(range.location, 0, len);
    // The end comes from the location as given, not the clipped one: in 10 characters {-2, 5}
    // becomes {0, 3} and {8, 5} becomes {8, 2}. A zero or negative length gives an empty range.
    const qsizetype end = std::clamp<qsizetype>(range.length > 0 ? range.location + range.length : loc, loc, len);
    return {loc, end - loc};
}

qsizetype AttributedString::runIndexAt(qsizetype index) const
{
    // Finds the first run starting after the index and steps back one: with runs starting at 0, 4
    // and 9, index 6 finds the third run and answers 1.
    auto it = std::upper_bound(m_runs.cbegin(), m_runs.cend(), index,
                               [](qsizetype i, const Run &r) { return i < r.start; });
    return (it - m_runs.cbegin()) - 1;
}

const TextAttributes &AttributedString::attributesAt(qsizetype index, TextRange *effectiveRange) const
{
    // The pointer returned here is a temporary, so inside the text the reference lives only as
    // long as something, normally the run, still holds that set; an edit can end it.
    return *attributesPointerAt(index, effectiveRange);
}

AttributesPtr AttributedString::attributesPointerAt(qsizetype index, TextRange *effectiveRange) const
{
    if (index < 0 || index >= m_text.size()) {
        if (effectiveRange)
            *effectiveRange = {qBound<qsizetype>(0, index, m_text.size()), 0};
        return emptyAttributes();
    }
    const Run &r = m_runs.at(runIndexAt(index));
    if (effectiveRange)
        *effectiveRange = r.range();
    return r.attributes;
}

void AttributedString::enumerateRuns(TextRange range, const std::function<bool(const TextAttributes &, TextRange)> &visit) const
{
    range = clipped(range);
    if (range.length == 0)
        return;
    for (qsizetype i = runIndexAt(range.location); i < m_runs.size(); ++i) {
        const Run &r = m_runs.at(i);
        if (r.start >= range.end())
            break;
        const qsizetype from = std::max(r.start, range.location);
        const qsizetype to = std::min(r.start + r.length, range.end());
        if (!visit(*r.attributes, {from, to - from}))
            break;
    }
}

qsizetype AttributedString::splitAt(qsizetype index)
{
    if (index >= m_text.size())
        return m_runs.size();
    const qsizetype i = runIndexAt(index);
    Run &r = m_runs[i];
    if (r.start == index)
        return i;
    // Cutting {0, 10} at 4 gives {0, 4} and {4, 6} with the same attributes. That breaks the rule
    // against equal neighbours for a moment, so callers must normalize afterwards.
    Run tail{index, r.start + r.length - index, r.attributes};
    r.length = index - r.start;
    m_runs.insert(i + 1, std::move(tail));
    return i + 1;
}

void AttributedString::normalize(qsizetype first, qsizetype last)
{
    // Only runs inside the given bounds are compared, so callers include one run on each side of
    // what they changed. Clamping lets them pass -1 or the list's size.
    first = std::max<qsizetype>(first, 0);
    last = std::min<qsizetype>(last, m_runs.size() - 1);
    if (first >= last)
        return;
    // Compact in place, then erase once: merging many runs stays linear.
    qsizetype w = first;
    // w is the last run kept, r the one being read: A{0, 2}, A{2, 3}, B{5, 1} becomes A{0, 5},
    // B{5, 1}, and the erase drops the leftover.
    for (qsizetype r = first + 1; r <= last; ++r) {
        if (m_runs[w].length == 0) {
            m_runs[w] = m_runs[r];
        } else if (m_runs[r].length == 0) {
            continue;
        } else if (sameAttributes(m_runs[w].attributes, m_runs[r].attributes)) {
            m_runs[w].length += m_runs[r].length;
        } else {
            m_runs[++w] = m_runs[r];
        }
    }
    m_runs.erase(m_runs.begin() + w + 1, m_runs.begin() + last + 1);
}

void AttributedString::setAttributes(const TextAttributes &attributes, TextRange range)
{
    setAttributes(attributes.isEmpty() ? emptyAttributes() : std::make_shared<const TextAttributes>(attributes), range);
}

void AttributedString::setAttributes(AttributesPtr attributes, TextRange range)
{
    range = clipped(range);
    if (range.length == 0)
        return;
    // The start is split first: the second split only inserts behind it, so first stays valid. In
    // the other order the start's split would shift last.
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    m_runs[first] = Run{range.location, range.length, orEmpty(std::move(attributes))};
    m_runs.erase(m_runs.begin() + first + 1, m_runs.begin() + last);
    // With A over 10 characters, setting B on {3, 4} leaves A{0, 3}, B{3, 4}, A{7, 3}. Setting a
    // set equal to A melts back into one run here.
    normalize(first - 1, first + 1);
}

void AttributedString::rewriteRuns(TextRange range, const std::function<AttributesPtr(const AttributesPtr &)> &rewrite)
{
    range = clipped(range);
    if (range.length == 0)
        return;
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    // Runs that had equal attributes before an edit have equal ones after it; rewriting each
    // distinct input once keeps shared sets shared.
    AttributesPtr lastIn, lastOut;
    for (qsizetype i = first; i < last; ++i) {
        Run &r = m_runs[i];
        if (r.attributes != lastIn) {
            lastIn = r.attributes;
            lastOut = orEmpty(rewrite(r.attributes));
        }
        r.attributes = lastOut;
    }
    // Runs that differed may now be equal, for instance after losing the one attribute that set
    // them apart, so the whole stretch is merged, not just its edges.
    normalize(first - 1, last);
}

void AttributedString::addAttributes(const TextAttributes &overlay, TextRange range)
{
    rewriteRuns(range, [&](const AttributesPtr &old) {
        // The old set may be shared with other runs and strings, so the change goes into a copy.
        auto t = std::make_shared<TextAttributes>(*old);
        t->merge(overlay);
        return AttributesPtr(std::move(t));
    });
}

void AttributedString::removeAttribute(AttributeKey key, TextRange range)
{
    rewriteRuns(range, [&](const AttributesPtr &old) {
        if (!old->has(key))
            return old;
        auto t = std::make_shared<TextAttributes>(*old);
        t->remove(key);
        return t->isEmpty() ? emptyAttributes() : AttributesPtr(std::move(t));
    });
}

void AttributedString::modifyAttributes(TextRange range, const std::function<void(TextAttributes &)> &change)
{
    rewriteRuns(range, [&](const AttributesPtr &old) {
        auto t = std::make_shared<TextAttributes>(*old);
        change(*t);
        return AttributesPtr(std::move(t));
    });
}

void AttributedString::replaceCharacters(TextRange range, const QString &text)
{
    range = clipped(range);
    // Picked before the edit, while the replaced characters still have their run. In an empty text
    // index 0 is already outside, which yields the empty set.
    AttributesPtr attrs;
    if (range.length > 0)
        attrs = attributesPointerAt(range.location);
    else if (range.location > 0)
        attrs = attributesPointerAt(range.location - 1);
    else
        attrs = attributesPointerAt(0);
    replaceCharacters(range, AttributedString(text, attrs));
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString &text)
{
    range = clipped(range);
    if (range.length == 0 && text.isEmpty())
        return;
    const qsizetype delta = text.length() - range.length;
    // Both splits come before the text changes, since splitAt() measures against the old length
    // and the old run starts.
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    m_text.replace(range.location, range.length, text.m_text);

    m_runs.erase(m_runs.begin() + first, m_runs.begin() + last);
    // Runs behind the range move by the difference in length: 5 characters in place of {2, 3} send
    // the run at 5 to 7.
    if (delta != 0)
        for (qsizetype i = first; i < m_runs.size(); ++i)
            m_runs[i].start += delta;
    QList<Run> inserted = text.m_runs;
    for (Run &r : inserted)
        r.start += range.location;
    m_runs.insert(first, inserted.size(), Run{});
    std::move(inserted.begin(), inserted.end(), m_runs.begin() + first);
    normalize(first - 1, first + inserted.size());
}

void AttributedString::append(const QString &text, const TextAttributes &attributes)
{
    append(AttributedString(text, attributes));
}

void AttributedString::append(const QString &text, const AttributesPtr &attributes)
{
    append(AttributedString(text, attributes));
}

AttributedString AttributedString::attributedSubstring(TextRange range) const
{
    range = clipped(range);
    AttributedString out;
    if (range.length == 0)
        return out;
    out.m_text = m_text.mid(range.location, range.length);
    // The visitor gets the attributes but not their shared pointer, so this pass only records
    // rebased ranges. The loop below walks the same runs again and fills in the pointers, sharing
    // the sets instead of copying them.
    enumerateRuns(range, [&](const TextAttributes &, TextRange r) {
        out.m_runs.append(Run{r.location - range.location, r.length, {}});
        return true;
    });
    qsizetype i = runIndexAt(range.location);
    for (Run &r : out.m_runs)
        r.attributes = m_runs.at(i++).attributes;
    return out;
}

bool AttributedString::containsAttachments() const
{
    return std::any_of(m_runs.cbegin(), m_runs.cend(), [](const Run &r) { return r.attributes->attachment != nullptr; });
}

QList<std::pair<qsizetype, AttachmentPtr>> AttributedString::attachments() const
{
    QList<std::pair<qsizetype, AttachmentPtr>> out;
    for (const Run &r : m_runs) {
        if (!r.attributes->attachment)
            continue;
        // Equal neighbours are merged, so one run can hold several attachment characters; each
        // gets its own entry with the same attachment.
        for (qsizetype i = r.start; i < r.start + r.length; ++i)
            if (m_text.at(i) == QChar(AttachmentCharacter))
                out.append({i, r.attributes->attachment});
    }
    return out;
}

bool operator==(const AttributedString &a, const AttributedString &b)
{
    // Comparing run by run is enough because runs are kept normal: equal formatting is cut at the
    // same places in both.
    if (a.m_text != b.m_text || a.m_runs.size() != b.m_runs.size())
        return false;
    for (qsizetype i = 0; i < a.m_runs.size(); ++i) {
        const auto &x = a.m_runs.at(i);
        const auto &y = b.m_runs.at(i);
        if (x.start != y.start || x.length != y.length || !sameAttributes(x.attributes, y.attributes))
            return false;
    }
    return true;
}

void AttributedString::Builder::append(QStringView text, const AttributesPtr &attributes)
{
    const qsizetype n = text.size();
    if (n == 0)
        return;
    std::memcpy(room(n), text.utf16(), size_t(n) * sizeof(char16_t));
    m_length += n;
    extendRuns(n, attributes);
}

void AttributedString::Builder::append(QLatin1StringView text, const AttributesPtr &attributes)
{
    const qsizetype n = text.size();
    if (n == 0)
        return;
    char16_t *out = room(n);
    const char *in = text.data();
    const char *const end = in + n;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Pairing each Latin-1 byte with a zero byte makes a UTF-16 unit; the low half of the input
    // fills the first eight units, the high half the next. Of 20 bytes, 4 are left to the loop
    // below.
    for (; end - in >= 16; in += 16, out += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    // The cast stops sign extension where char is signed: byte 0xE9 must become 0x00E9, not
    // 0xFFE9.
    while (in < end)
        *out++ = uchar(*in++);
    m_length += n;
    extendRuns(n, attributes);
}

void AttributedString::Builder::grow(qsizetype size)
{
    // Doubling keeps appends amortised constant, as QString's own growth does.
    QString &text = m_result.m_text;
    text.resize(std::max({size, text.size() * 2, qsizetype(16)}));
    // The resize may have moved the characters, so the cached pointer is taken anew.
    m_data = reinterpret_cast<char16_t *>(text.data());
}

void AttributedString::Builder::extendRuns(qsizetype length, const AttributesPtr &attributes)
{
    const qsizetype start = m_length - length;
    const AttributesPtr &a = attributes ? attributes : emptyAttributes();
    if (!m_result.m_runs.empty()) {
        Run &last = m_result.m_runs.back();
        // Under the promise, different pointers mean different sets; otherwise the contents
        // decide. An extended run keeps its own set, so the style record below needs no update.
        if (last.attributes == a || (!m_lastUnique && *last.attributes == *a)) {
            last.length += length;
            return;
        }
    }
    if (const ParagraphStyle *style = a->paragraphStyle.get(); style != m_runsStyle) {
        m_runsStyle = style;
        m_runsStyledFrom = m_result.m_runs.size();
    }
    m_result.m_runs.append(Run{start, length, a});
    m_lastUnique = m_unique;
}

void AttributedString::Builder::setParagraphStyle(qsizetype from, const std::shared_ptr<const ParagraphStyle> &style)
{
    auto &runs = m_result.m_runs;
    const auto &seen = std::as_const(runs); // reading does not detach
    // Most paragraphs end with the style their runs were made with: nothing to walk.
    if (style.get() == m_runsStyle
        && (m_runsStyledFrom == 0 || seen[m_runsStyledFrom - 1].start + seen[m_runsStyledFrom - 1].length <= from))
        return;
    qsizetype i = runs.size();
    bool changed = false;
    while (i > 0 && seen[i - 1].start + seen[i - 1].length > from) {
        --i;
        const auto &current = seen[i].attributes->paragraphStyle;
        if (current == style || (current && style && *current == *style))
            continue;
        // Only a run that straddles the start is cut: {0, 10} with from at 4 becomes {0, 4} and
        // {4, 6}. i moves on to the tail, so the front keeps its style.
        if (runs[i].start < from) {
            Run tail{from, runs[i].start + runs[i].length - from, runs[i].attributes};
            runs[i].length = from - runs[i].start;
            runs.insert(i + 1, std::move(tail));
            ++i;
        }
        auto t = std::make_shared<TextAttributes>(*runs[i].attributes);
        t->paragraphStyle = style;
        runs[i].attributes = std::move(t);
        changed = true;
    }
    if (changed) {
        m_result.normalize(i - 1, runs.size() - 1);
        // The last run may now hold a set made above rather than an appended one, so the next
        // append has to compare contents even under the promise.
        m_lastUnique = false;
        m_runsStyle = style.get();
        m_runsStyledFrom = runs.size(); // only runs appended from now on are known
    }
}

AttributedString AttributedString::Builder::take()
{
    m_result.m_text.resize(m_length); // the room goes; its capacity stays, as a reserve's would
    m_runsStyle = nullptr;
    m_runsStyledFrom = 0;
    AttributedString out = std::move(m_result);
    m_result = AttributedString();
    // The emptied text has no room, so the next append goes through grow(), which sets the pointer
    // again.
    m_data = nullptr;
    m_length = 0;
    // The promise of unique sets outlasts the text, so the next one starts under it too.
    m_lastUnique = m_unique;
    return out;
}

} // namespace platform
