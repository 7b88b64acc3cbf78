// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The hover preview of a folded note: its stored text, read-only, with pictures as cells fitted to
// the bubble's width. The bubble shows only its first screenful, so only the leading part of a long
// note that can show in it is converted and laid out: its cost does not grow with the note.

#include "platform/base/geometry.h"
#include "platform/text/attributedstring.h"

#include <memory>

class GraphicResizableTextView;
class QWidget;

class KTTextViewPreviewController
{
public:
    /// The preview of `text` in a bubble whose content is `size` points.
    explicit KTTextViewPreviewController(platform::AttributedString text, platform::Size size = {320, 240})
        : m_attributedString(std::move(text)), m_size(size)
    {}
    ~KTTextViewPreviewController();

    [[nodiscard]] const platform::AttributedString &attributedString() const { return m_attributedString; }
    /// The preview's view, made on first use (owned by the controller).
    [[nodiscard]] QWidget *view();
    [[nodiscard]] GraphicResizableTextView *textView();

    /// The leading part of `text` that can show in a view of `size` points, with room to spare: the
    /// whole text when it is short. Each paragraph's height is underestimated (narrow glyphs, no
    /// line or paragraph spacing, pictures at most as wide as the view), so nothing that would show
    /// is left out.
    [[nodiscard]] static platform::AttributedString leadingText(const platform::AttributedString &text,
                                                                platform::Size size);

private:
    platform::AttributedString m_attributedString;
    platform::Size m_size;
    std::unique_ptr<GraphicResizableTextView> m_textView;
};
