// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Rich text: a string with runs of attributes.
//
// AttributedString is a value. Its text is a QString and its runs a QList of (start, length,
// attributes), both implicitly shared, so copies cost two reference counts; an edit copies only the
// part it changes. Runs are kept normal: none is empty and no two neighbours have equal attributes,
// so run counts and comparisons mean what they say. Indexes and lengths count UTF-16 code units, as
// QString does. Ranges that reach past the text are clipped to it.

#include "platform/text/textattributes.h"

#include <QList>
#include <QString>

#include <functional>

namespace platform {

struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    [[nodiscard]] constexpr qsizetype end() const { return location + length; }
    [[nodiscard]] constexpr bool contains(qsizetype index) const { return index >= location && index < end(); }
    friend constexpr bool operator==(const TextRange &, const TextRange &) = default;
};

class AttributedString
{
public:
    class Builder;

    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        AttributesPtr attributes;

        [[nodiscard]] TextRange range() const { return {start, length}; }
    };

    AttributedString() = default;
    /// `text` with one attribute set over all of it.
    explicit AttributedString(const QString &text, const TextAttributes &attributes = {});
    AttributedString(const QString &text, AttributesPtr attributes);

    [[nodiscard]] qsizetype length() const { return m_text.size(); }
    [[nodiscard]] bool isEmpty() const { return m_text.isEmpty(); }
    /// The plain text, attachment characters included.
    [[nodiscard]] const QString &string() const { return m_text; }

    /// The attributes of the character at `index` and, when asked, the whole run that has them.
    /// For an index outside the text: the empty set and an empty range.
    [[nodiscard]] const TextAttributes &attributesAt(qsizetype index, TextRange *effectiveRange = nullptr) const;
    /// The same as a shared pointer (never null).
    [[nodiscard]] AttributesPtr attributesPointerAt(qsizetype index, TextRange *effectiveRange = nullptr) const;

    /// The runs in text order.
    [[nodiscard]] const QList<Run> &runs() const { return m_runs; }
    /// Calls `visit` with each run intersected with `range`, in order, until it answers false.
    void enumerateRuns(TextRange range, const std::function<bool(const TextAttributes &, TextRange)> &visit) const;

    /// Replaces the attributes over `range`.
    void setAttributes(const TextAttributes &attributes, TextRange range);
    void setAttributes(AttributesPtr attributes, TextRange range);
    /// Adds the attributes that `overlay` has, keeping the others of each run.
    void addAttributes(const TextAttributes &overlay, TextRange range);
    /// Removes one attribute over `range`.
    void removeAttribute(AttributeKey key, TextRange range);
    /// Rewrites each run's attributes in `range` with `change` (called once per run).
    void modifyAttributes(TextRange range, const std::function<void(TextAttributes &)> &change);

    /// Replaces the characters in `range` with `text`. The new characters take the attributes of the
    /// first replaced character, or for an empty range those of the character before it (the one
    /// after it at the start of the text).
    void replaceCharacters(TextRange range, const QString &text);
    /// Replaces the characters in `range` with `text` and its attributes.
    void replaceCharacters(TextRange range, const AttributedString &text);
    void insert(qsizetype index, const AttributedString &text) { replaceCharacters({index, 0}, text); }
    void append(const AttributedString &text) { replaceCharacters({length(), 0}, text); }
    void append(const QString &text, const TextAttributes &attributes);
    void append(const QString &text, const AttributesPtr &attributes);
    void deleteCharacters(TextRange range) { replaceCharacters(range, QString()); }

    /// A copy of the characters and attributes in `range`.
    [[nodiscard]] AttributedString attributedSubstring(TextRange range) const;

    /// True when some character carries an attachment.
    [[nodiscard]] bool containsAttachments() const;
    /// The attachments in text order with their indexes.
    [[nodiscard]] QList<std::pair<qsizetype, AttachmentPtr>> attachments() const;

    /// Same text and the same attributes on every character.
    friend bool operator==(const AttributedString &a, const AttributedString &b);

private:
    friend class Builder;
    [[nodiscard]] TextRange clipped(TextRange range) const;
    /// Index of the run holding `index` (binary search); `index` must be inside the text.
    [[nodiscard]] qsizetype runIndexAt(qsizetype index) const;
    /// Splits runs so that one starts at `index`; answers the index of that run (runs.size() at the end).
    qsizetype splitAt(qsizetype index);
    /// Merges equal neighbours in runs [first, last] and drops empty ones.
    void normalize(qsizetype first, qsizetype last);
    void rewriteRuns(TextRange range, const std::function<AttributesPtr(const AttributesPtr &)> &rewrite);

    QString m_text;
    QList<Run> m_runs;
};

/// Builds a text by appending pieces, for readers and converters: a piece is copied straight into
/// room the builder keeps at the end of its text, and a piece whose attributes equal the last run's
/// extends that run.
class AttributedString::Builder
{
public:
    /// Reserves room for `length` characters.
    void reserve(qsizetype length)
    {
        if (length > m_result.m_text.size())
            grow(length);
    }
    void append(QStringView text, const AttributesPtr &attributes);
    void append(QLatin1StringView text, const AttributesPtr &attributes);
    void append(QChar c, const AttributesPtr &attributes) { append(QStringView(&c, 1), attributes); }
    [[nodiscard]] qsizetype length() const { return m_length; }
    [[nodiscard]] qsizetype runCount() const { return m_result.m_runs.size(); }
    /// Gives every character from `from` to the end `style`: paragraph formatting belongs to the
    /// whole paragraph, also where a file sets it after the paragraph's first characters.
    void setParagraphStyle(qsizetype from, const std::shared_ptr<const ParagraphStyle> &style);
    /// Promises that from now on equal attribute sets reach append() as one shared object (a
    /// reader that makes each format once), so that a piece continues the last run exactly when
    /// the pointers match and no attributes are compared.
    void setAttributesUnique() { m_unique = m_lastUnique = true; }
    /// The text built so far; the builder is empty afterwards.
    [[nodiscard]] AttributedString take();

private:
    /// Extends the last run, or starts one, over the `length` characters just appended.
    void extendRuns(qsizetype length, const AttributesPtr &attributes);
    /// Where `n` more characters go, the text grown when its room is short.
    char16_t *room(qsizetype n)
    {
        if (m_result.m_text.size() - m_length < n)
            grow(m_length + n);
        return m_data + m_length;
    }
    /// Makes the text (characters and room) at least `size` long.
    void grow(qsizetype size);

    /// The text's characters are its first m_length; the rest, until take(), is room.
    AttributedString m_result;
    /// Every run from m_runsStyledFrom on has this paragraph style (the same object).
    const ParagraphStyle *m_runsStyle = nullptr;
    qsizetype m_runsStyledFrom = 0;
    char16_t *m_data = nullptr;
    qsizetype m_length = 0;
    bool m_unique = false;
    /// The last run's attributes came through append() under the promise (setParagraphStyle
    /// makes sets of its own).
    bool m_lastUnique = false;
};

} // namespace platform

// A run moves as its bytes (a shared pointer and two numbers), so growing the runs is one
// reallocation rather than a move of each.
Q_DECLARE_TYPEINFO(platform::AttributedString::Run, Q_RELOCATABLE_TYPE);
