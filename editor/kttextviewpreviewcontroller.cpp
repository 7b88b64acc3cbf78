// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/kttextviewpreviewcontroller.h"

#include "editor/graphicresizabletextview.h"
#include "editor/notetextconverter.h"

KTTextViewPreviewController::~KTTextViewPreviewController() = default;

GraphicResizableTextView *KTTextViewPreviewController::textView()
{
    if (!m_textView) {
        m_textView = std::make_unique<GraphicResizableTextView>();
        m_textView->setReadOnly(true);
        m_textView->resize(320, 240);
        NoteTextConverter::setEditorText(*m_textView, m_attributedString);
    }
    return m_textView.get();
}

QWidget *KTTextViewPreviewController::view() { return textView(); }
