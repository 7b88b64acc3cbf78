// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/textattributes.h"

#include "platform/text/textlog.h"

// Compares, queries, clears and overlays sets of text attributes. has, remove and merge go through
// forMember, which turns a key into a call with the matching member, so one generic lambda serves
// optionals and shared pointers alike. merge also walks allKeys, so a new attribute needs a case
// in the switch, an entry in that list and a term in the comparison.
Q_LOGGING_CATEGORY(lcText, "skiffpane.platform.text")

namespace platform {

bool operator==(const TextAttributes &a, const TextAttributes &b)
{
    if (&a == &b)
        return true;
    // The pointer test comes first because it covers two absent styles and spares the deep
    // comparison when both sets share one style.
    const bool sameParagraph = a.paragraphStyle == b.paragraphStyle
        || (a.paragraphStyle && b.paragraphStyle && *a.paragraphStyle == *b.paragraphStyle);
    return sameParagraph && a.attachment == b.attachment && a.font == b.font
        && a.foregroundColor == b.foregroundColor && a.backgroundColor == b.backgroundColor
        && a.underlineStyle == b.underlineStyle && a.underlineColor == b.underlineColor
        && a.strikethroughStyle == b.strikethroughStyle && a.strikethroughColor == b.strikethroughColor
        && a.strokeWidth == b.strokeWidth && a.strokeColor == b.strokeColor && a.baselineOffset == b.baselineOffset
        && a.superscript == b.superscript && a.kern == b.kern && a.ligature == b.ligature
        && a.obliqueness == b.obliqueness && a.expansion == b.expansion && a.shadow == b.shadow && a.link == b.link;
}

// One table drives has/remove/merge so that a new attribute cannot be forgotten in one of them.
template<typename F>
static void forMember(TextAttributes &t, AttributeKey key, F &&f)
{
    // There is no default case, so a compiler can warn about a key that is not handled.
    switch (key) {
    case AttributeKey::Font: f(t.font); break;
    case AttributeKey::ForegroundColor: f(t.foregroundColor); break;
    case AttributeKey::BackgroundColor: f(t.backgroundColor); break;
    case AttributeKey::UnderlineStyle: f(t.underlineStyle); break;
    case AttributeKey::UnderlineColor: f(t.underlineColor); break;
    case AttributeKey::StrikethroughStyle: f(t.strikethroughStyle); break;
    case AttributeKey::StrikethroughColor: f(t.strikethroughColor); break;
    case AttributeKey::StrokeWidth: f(t.strokeWidth); break;
    case AttributeKey::StrokeColor: f(t.strokeColor); break;
    case AttributeKey::BaselineOffset: f(t.baselineOffset); break;
    case AttributeKey::Superscript: f(t.superscript); break;
    case AttributeKey::Kern: f(t.kern); break;
    case AttributeKey::Ligature: f(t.ligature); break;
    case AttributeKey::Obliqueness: f(t.obliqueness); break;
    case AttributeKey::Expansion: f(t.expansion); break;
    case AttributeKey::Shadow: f(t.shadow); break;
    case AttributeKey::Link: f(t.link); break;
    case AttributeKey::ParagraphStyle: f(t.paragraphStyle); break;
    case AttributeKey::Attachment: f(t.attachment); break;
    }
}

// merge visits only the keys listed here; one left out would silently be lost from every overlay.
static constexpr AttributeKey allKeys[] = {
    AttributeKey::Font, AttributeKey::ForegroundColor, AttributeKey::BackgroundColor,
    AttributeKey::UnderlineStyle, AttributeKey::UnderlineColor, AttributeKey::StrikethroughStyle,
    AttributeKey::StrikethroughColor, AttributeKey::StrokeWidth, AttributeKey::StrokeColor,
    AttributeKey::BaselineOffset, AttributeKey::Superscript, AttributeKey::Kern, AttributeKey::Ligature,
    AttributeKey::Obliqueness, AttributeKey::Expansion, AttributeKey::Shadow, AttributeKey::Link,
    AttributeKey::ParagraphStyle, AttributeKey::Attachment,
};

bool TextAttributes::has(AttributeKey key) const
{
    bool present = false;
    // The cast only lets a const method share forMember; the lambda just reads. The test asks
    // whether a value is there, not what it is, so an underline style of 0 counts as present.
    forMember(const_cast<TextAttributes &>(*this), key, [&](auto &member) { present = static_cast<bool>(member); });
    return present;
}

void TextAttributes::remove(AttributeKey key)
{
    // Assigning {} empties an optional and resets a shared pointer, so the attribute becomes
    // absent, not zero.
    forMember(*this, key, [](auto &member) { member = {}; });
}

void TextAttributes::merge(const TextAttributes &overlay)
{
    TextAttributes &source = const_cast<TextAttributes &>(overlay);
    for (AttributeKey key : allKeys) {
        forMember(source, key, [&](auto &from) {
            if (from)
                forMember(*this, key, [&](auto &to) {
                    // The inner lambda is compiled for each pair of member types, although the
                    // shared key makes both the same at run time. The test removes the pairs that
                    // could not be assigned.
                    if constexpr (std::is_same_v<std::decay_t<decltype(to)>, std::decay_t<decltype(from)>>)
                        to = from;
                });
        });
    }
}

const AttributesPtr &emptyAttributes()
{
    // Built on the first call; the language makes that initialisation thread-safe.
    static const AttributesPtr empty = std::make_shared<const TextAttributes>();
    return empty;
}

} // namespace platform
