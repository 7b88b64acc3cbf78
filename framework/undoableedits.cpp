// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/undoableedits.h"

#include "framework/corvalocalizable.h"
#include "platform/base/undomanager.h"

#include <QList>

using platform::AttributedString;
using platform::AttributeKey;
using platform::TextAttributes;
using platform::TextRange;
using platform::UndoGroup;
using platform::UndoManager;

namespace {

// Edits attributed text while registering reverses with an undo manager. Each edit opens an undo
// group, captures the old content or attributes, registers closures that call back into these same
// functions, and only then changes the text. Because a reverse is itself such an edit, running it
// registers the next reverse. Text edits share replaceUndoably(), while attribute edits split the
// range with runsOfKey() or by whole runs. This variable is shared by all texts and overwritten by
// text edits and by single-attribute edits.
TextRange g_affectedRange;

// only() removes the keys listed here, so a key left out would stay in its result, split runs in
// runsOfKey() and be written along with the named key by addAttribute().
const AttributeKey kAllKeys[] = {
    AttributeKey::Font, AttributeKey::ForegroundColor, AttributeKey::BackgroundColor,
    AttributeKey::UnderlineStyle, AttributeKey::UnderlineColor, AttributeKey::StrikethroughStyle,
    AttributeKey::StrikethroughColor, AttributeKey::StrokeWidth, AttributeKey::StrokeColor,
    AttributeKey::BaselineOffset, AttributeKey::Superscript, AttributeKey::Kern, AttributeKey::Ligature,
    AttributeKey::Obliqueness, AttributeKey::Expansion, AttributeKey::Shadow, AttributeKey::Link,
    AttributeKey::ParagraphStyle, AttributeKey::Attachment,
};

/// `attributes` with `key` alone.
TextAttributes only(const TextAttributes &attributes, AttributeKey key)
{
    TextAttributes result = attributes;
    for (AttributeKey other : kAllKeys)
        if (other != key)
            result.remove(other);
    return result;
}

/// The stretches of `range` over which `key` has one value, each with that value.
QList<std::pair<TextRange, TextAttributes>> runsOfKey(const AttributedString &text, AttributeKey key, TextRange range)
{
    QList<std::pair<TextRange, TextAttributes>> runs;
    text.enumerateRuns(range, [&](const TextAttributes &attributes, TextRange run) {
        TextAttributes value = only(attributes, key);
        // Neighbouring runs that differ only in other attributes are joined. If {0, 5} and {5, 3}
        // share a font but not a colour, asking for the font gives one stretch {0, 8}.
        if (!runs.isEmpty() && runs.last().second == value && runs.last().first.end() == run.location)
            runs.last().first.length += run.length;
        else
            runs.append({run, std::move(value)});
        return true;
    });
    return runs;
}

/// The undoable replacement; `replace` puts the n new characters in.
template<typename Replace>
void replaceUndoably(AttributedString &text, TextRange range, qsizetype n, UndoManager &undoManager, Replace replace)
{
    UndoGroup group(undoManager);
    undoManager.setActionName(CorvaLocalizable(QStringLiteral("Editing")));
    // The old text is copied before replace() runs, as it cannot be read back afterwards.
    const AttributedString old = text.attributedSubstring(range);
    // The reverse must cover the new characters, not the old range: replacing {4, 3} by five
    // characters registers {4, 5}. When nothing is put in, there is nothing to replace, so the
    // reverse is an insertion at the location.
    if (n > 0)
        undoManager.registerUndo([&text, &undoManager, at = TextRange{range.location, n}, old] {
            Undo::replaceCharactersInRange(text, at, old, undoManager);
        });
    else
        undoManager.registerUndo([&text, &undoManager, at = range.location, old] {
            Undo::insertAttributedString(text, old, at, undoManager);
        });
    replace();
    // The range is given in the text as it stands after the edit, so a deletion leaves a
    // zero-length range at its location.
    g_affectedRange = {range.location, n};
}

} // namespace

void Undo::replaceCharactersInRange(AttributedString &text, TextRange range, const AttributedString &attributed,
                                    UndoManager &undoManager)
{
    replaceUndoably(text, range, attributed.length(), undoManager,
                    [&] { text.replaceCharacters(range, attributed); });
}

void Undo::replaceCharactersInRange(AttributedString &text, TextRange range, const QString &plain,
                                    UndoManager &undoManager)
{
    replaceUndoably(text, range, plain.size(), undoManager, [&] { text.replaceCharacters(range, plain); });
}

void Undo::insertAttributedString(AttributedString &text, const AttributedString &string, qsizetype index,
                                  UndoManager &undoManager)
{
    UndoGroup group(undoManager);
    undoManager.setActionName(CorvaLocalizable(QStringLiteral("Editing")));
    // Undoing an insertion replaces the inserted characters by an empty string. That takes the n =
    // 0 branch of replaceUndoably(), whose reverse is an insertion again.
    undoManager.registerUndo([&text, &undoManager, at = TextRange{index, string.length()}] {
        replaceCharactersInRange(text, at, QString(), undoManager);
    });
    text.insert(index, string);
    g_affectedRange = {index, string.length()};
}

void Undo::removeAttribute(AttributedString &text, AttributeKey key, TextRange range, UndoManager &undoManager)
{
    removeAttribute(text, key, range, range, undoManager);
}

void Undo::addAttribute(AttributedString &text, AttributeKey key, const TextAttributes &value, TextRange range,
                        UndoManager &undoManager)
{
    addAttribute(text, key, value, range, range, undoManager);
}

void Undo::removeAttribute(AttributedString &text, AttributeKey key, TextRange range, TextRange originalRange,
                           UndoManager &undoManager)
{
    UndoGroup group(undoManager);
    undoManager.setActionName(CorvaLocalizable(QStringLiteral("Styling")));
    // The stretches are read before the removal below, while the old values are still there.
    for (const auto &entry : runsOfKey(text, key, range)) {
        const TextRange run = entry.first;
        const TextAttributes value = entry.second;
        // A stretch without the key loses nothing, so it needs no reverse.
        if (!value.has(key))
            continue;
        // Each stretch gets its own reverse, but all carry originalRange. Removing a key over {0,
        // 10} where only {0, 3} and {6, 2} have it registers two, and undoing either records {0,
        // 10} as affected.
        undoManager.registerUndo([&text, &undoManager, key, value, run, originalRange] {
            addAttribute(text, key, value, run, originalRange, undoManager);
        });
    }
    text.removeAttribute(key, range);
    g_affectedRange = originalRange;
}

void Undo::addAttribute(AttributedString &text, AttributeKey key, const TextAttributes &value, TextRange range,
                        TextRange originalRange, UndoManager &undoManager)
{
    UndoGroup group(undoManager);
    undoManager.setActionName(CorvaLocalizable(QStringLiteral("Styling")));
    for (const auto &entry : runsOfKey(text, key, range)) {
        const TextRange run = entry.first;
        const TextAttributes old = entry.second;
        // The reverse depends on what the stretch had: an old value is added back, while a stretch
        // without one has the key removed, so undo does not leave the new value behind.
        if (old.has(key))
            undoManager.registerUndo([&text, &undoManager, key, old, run, range] {
                addAttribute(text, key, old, run, range, undoManager);
            });
        else
            undoManager.registerUndo([&text, &undoManager, key, run, range] {
                removeAttribute(text, key, run, range, undoManager);
            });
    }
    // Only the named attribute changes: the text colour of the range stays (undo could not bring
    // it back).
    text.removeAttribute(key, range);
    // only() keeps other attributes held by the value out of the text. If the value lacks the key,
    // nothing is added and the removal above stands.
    text.addAttributes(only(value, key), range);
    g_affectedRange = originalRange;
}

void Undo::setAttributes(AttributedString &text, const TextAttributes &attributes, TextRange range,
                         UndoManager &undoManager)
{
    UndoGroup group(undoManager);
    // One reverse per run, so that undo gives back every run its own attributes.
    text.enumerateRuns(range, [&](const TextAttributes &old, TextRange run) {
        // The enumeration only registers; the text changes after it ends, so the runs being walked
        // stay valid. Each closure holds its own copy of the old attributes, and since the runs do
        // not overlap and no length changes, the reverses can run in any order.
        undoManager.registerUndo([&text, &undoManager, old, run] { setAttributes(text, old, run, undoManager); });
        return true;
    });
    text.setAttributes(attributes, range);
}

platform::TextRange Undo::affectedRange()
{
    return g_affectedRange;
}
