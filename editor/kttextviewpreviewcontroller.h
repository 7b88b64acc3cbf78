// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The hover preview of a folded note: its stored text, read-only, with pictures as cells at the
// size they are stored at.

#include "platform/text/attributedstring.h"

#include <memory>

class GraphicResizableTextView;
class QWidget;

class KTTextViewPreviewController
{
public:
    explicit KTTextViewPreviewController(platform::AttributedString text) : m_attributedString(std::move(text)) {}
    ~KTTextViewPreviewController();

    [[nodiscard]] const platform::AttributedString &attributedString() const { return m_attributedString; }
    /// The preview's view, made on first use (owned by the controller).
    [[nodiscard]] QWidget *view();
    [[nodiscard]] GraphicResizableTextView *textView();

private:
    platform::AttributedString m_attributedString;
    std::unique_ptr<GraphicResizableTextView> m_textView;
};
