// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ctattributedstring.h"

#include <algorithm>
#include <cmath>

using platform::TextRange;

// Keeps a string and its list of attribute runs in step through every edit, and stores paragraph
// settings in a table indexed by specifier. An edit clips its range, splits the runs at both ends
// so that each lies wholly inside or outside, changes or replaces the inner ones, then merges
// equal neighbours. Lookups search the runs by position, so they need them sorted and without
// gaps. Font stepping is built on the same attribute edit.
std::optional<double> CTParagraphStyle::value(int specifier) const
{
    if (!isSetting(specifier))
        return std::nullopt;
    return m_values[size_t(specifier)];
}

void CTParagraphStyle::setValue(int specifier, double value)
{
    if (!isSetting(specifier))
        return;
    // The fraction is dropped and the low byte read as signed: 255 is stored as -1. NaN and
    // infinity become 0, since they have no integer value to convert to.
    if (isByteSetting(specifier))
        value = std::isfinite(value) ? double(qint8(quint8(qint64(value) & 0xff))) : 0;
    m_values[size_t(specifier)] = value;
}

CTAttributedString::CTAttributedString(const QString &text, const CTAttributes &attributes) : m_text(text)
{
    if (!text.isEmpty())
        m_runs.append({{0, text.size()}, attributes});
}

TextRange CTAttributedString::clipped(TextRange range) const
{
    // A negative start loses the part before the text: {-2, 5} becomes {0, 3}. The end is clamped
    // to no less than the start, so the length can't be negative.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, length());
    return {start, end - start};
}

// The result refers into the run list, so copy it before editing the text.
const CTAttributes &CTAttributedString::attributesAt(qsizetype index, TextRange *effectiveRange) const
{
    static const CTAttributes empty;
    // Runs are in text order without gaps: the last run starting at or before the index holds it.
    const auto it = std::upper_bound(m_runs.cbegin(), m_runs.cend(), index,
                                     [](qsizetype i, const Run &run) { return i < run.range.location; });
    if (it != m_runs.cbegin() && std::prev(it)->range.contains(index)) {
        if (effectiveRange)
            *effectiveRange = std::prev(it)->range;
        return std::prev(it)->attributes;
    }
    if (effectiveRange)
        *effectiveRange = {};
    return empty;
}

void CTAttributedString::append(const QString &text, const CTAttributes &attributes)
{
    if (text.isEmpty())
        return;
    // A new run starts at the old text length, so the text may grow only after this step.
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes)
        m_runs.last().range.length += text.size();
    else
        m_runs.append({{m_text.size(), text.size()}, attributes});
    m_text += text;
}

// Leaves two equal neighbours, so callers must normalize afterwards. An index on a run boundary or
// outside the text changes nothing.
void CTAttributedString::splitAt(qsizetype index)
{
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        Run &run = m_runs[i];
        if (run.range.location < index && index < run.range.end()) {
            // The tail is taken before the run is shortened, because its length depends on the old
            // end: {0, 10} split at 4 gives {0, 4} and {4, 6}.
            Run tail{{index, run.range.end() - index}, run.attributes};
            run.range.length = index - run.range.location;
            m_runs.insert(i + 1, tail);
            return;
        }
    }
}

void CTAttributedString::normalize()
{
    QList<Run> result;
    result.reserve(m_runs.size());
    for (const Run &run : std::as_const(m_runs)) {
        if (run.range.length <= 0)
            continue;
        if (!result.isEmpty() && result.last().attributes == run.attributes)
            result.last().range.length += run.range.length;
        else
            result.append(run);
    }
    m_runs = std::move(result);
}

void CTAttributedString::shiftRuns(qsizetype from, qsizetype delta)
{
    for (Run &run : m_runs)
        if (run.range.location >= from)
            run.range.location += delta;
}

void CTAttributedString::setAttributes(const CTAttributes &attributes, TextRange range)
{
    modifyAttributes(range, [&attributes](CTAttributes &a) { a = attributes; });
}

void CTAttributedString::modifyAttributes(TextRange range, const std::function<void(CTAttributes &)> &change)
{
    range = clipped(range);
    if (range.length == 0)
        return;
    splitAt(range.location);
    splitAt(range.end());
    for (Run &run : m_runs)
        if (run.range.location >= range.location && run.range.end() <= range.end())
            change(run.attributes);
    // The change may have made neighbours equal, and the splits may have been needless.
    normalize();
}

void CTAttributedString::replaceCharacters(TextRange range, const QString &text)
{
    range = clipped(range);
    CTAttributes inherited;
    if (range.length > 0)
        inherited = attributesAt(range.location);
    else if (range.location > 0)
        inherited = attributesAt(range.location - 1);
    else
        inherited = attributesAt(0);
    replaceCharacters(range, CTAttributedString(text, inherited));
}

void CTAttributedString::replaceCharacters(TextRange range, const CTAttributedString &text)
{
    range = clipped(range);
    splitAt(range.location);
    splitAt(range.end());
    // With an empty range this removes nothing, so a pure insertion keeps both halves of a split
    // run.
    m_runs.removeIf([range](const Run &run) {
        return run.range.location >= range.location && run.range.end() <= range.end() && run.range.length > 0;
    });
    // Must come before the new runs go in, or they would be shifted too. Replacing {2, 3} with
    // five characters moves runs from 5 onwards by 2.
    shiftRuns(range.end(), text.length() - range.length);
    qsizetype at = 0;
    while (at < m_runs.size() && m_runs[at].range.location < range.location)
        ++at;
    for (const Run &run : text.m_runs)
        m_runs.insert(at++, {{run.range.location + range.location, run.range.length}, run.attributes});
    m_text.replace(range.location, range.length, text.m_text);
    normalize();
}

// Each overlap is rebased to the start of the range: runs {0, 4} and {4, 6} cut by {2, 5} give {0,
// 2} and {2, 3}. Cutting can't make neighbours equal, so no merge is needed.
CTAttributedString CTAttributedString::attributedSubstring(TextRange range) const
{
    range = clipped(range);
    CTAttributedString result;
    result.m_text = m_text.mid(range.location, range.length);
    for (const Run &run : m_runs) {
        const qsizetype start = std::max(run.range.location, range.location);
        const qsizetype end = std::min(run.range.end(), range.end());
        if (start < end)
            result.m_runs.append({{start - range.location, end - start}, run.attributes});
    }
    return result;
}

namespace {

bool stepFonts(CTAttributedString &text, TextRange range, double step, const std::function<bool(double)> &may)
{
    bool changed = false;
    text.modifyAttributes(range, [&](CTAttributes &a) {
        // Each run is tested by its own size, so mixed sizes step independently and runs without a
        // font are skipped.
        if (a.font && may(a.font->pointSize())) {
            a.font = a.font->copyWithSize(a.font->pointSize() + step);
            changed = true;
        }
    });
    return changed;
}

} // namespace

bool CTAttributedString::makeSmallerInRange(TextRange range)
{
    // The limit is tested before the step, so 6.5 still becomes 5.5.
    return stepFonts(*this, range, -1.0, [](double p) { return p > 6.0; });
}

bool CTAttributedString::makeBiggerInRange(TextRange range)
{
    return stepFonts(*this, range, 1.0, [](double p) { return p < 60.0; });
}
