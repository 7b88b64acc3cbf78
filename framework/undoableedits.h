// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text and attribute edits that register their reverse with an undo manager, name the undo action
// ("Editing" for text, "Styling" for attributes) and record the range they changed in one
// process-wide affected range. Each call is one undo step; undoing it runs the reverse, which
// registers its own reverse for redo. The text must outlive the registrations (remove them first).
// Main thread only.

#include "platform/text/attributedstring.h"

namespace platform {
class UndoManager;
}

namespace Undo {

void replaceCharactersInRange(platform::AttributedString &text, platform::TextRange range, const QString &plain,
                              platform::UndoManager &undoManager);
void replaceCharactersInRange(platform::AttributedString &text, platform::TextRange range,
                              const platform::AttributedString &attributed, platform::UndoManager &undoManager);
void insertAttributedString(platform::AttributedString &text, const platform::AttributedString &string,
                            qsizetype index, platform::UndoManager &undoManager);
void removeAttribute(platform::AttributedString &text, platform::AttributeKey key, platform::TextRange range,
                     platform::UndoManager &undoManager);
/// Sets `key` over `range` to the value `value` holds for it (no value: as a removal).
void addAttribute(platform::AttributedString &text, platform::AttributeKey key, const platform::TextAttributes &value,
                  platform::TextRange range, platform::UndoManager &undoManager);
void removeAttribute(platform::AttributedString &text, platform::AttributeKey key, platform::TextRange range,
                     platform::TextRange originalRange, platform::UndoManager &undoManager);
void addAttribute(platform::AttributedString &text, platform::AttributeKey key, const platform::TextAttributes &value,
                  platform::TextRange range, platform::TextRange originalRange, platform::UndoManager &undoManager);
/// Replaces all attributes of `range`; undo gives every run back its own. No action name, and the
/// affected range stays.
void setAttributes(platform::AttributedString &text, const platform::TextAttributes &attributes,
                   platform::TextRange range, platform::UndoManager &undoManager);

/// The range the most recent edit of any text changed.
[[nodiscard]] platform::TextRange affectedRange();

} // namespace Undo
