// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The note's text view: the text checking a note editor offers (spelling, links, smart quotes and
// dashes), on top of pictures, checkboxes and zoom.

#include "editor/graphicresizabletextview.h"
#include "editor/textchecking.h"

class KTNoteTextView : public GraphicResizableTextView
{
    Q_OBJECT
public:
    static inline const QString SpellCheckingKey = QStringLiteral("isContinuousSpellChecking");

    explicit KTNoteTextView(QWidget *parent = nullptr);
    ~KTNoteTextView() override;

    [[nodiscard]] const TextCheckingSettings &textChecking() const { return m_settings; }
    /// Applies all nine settings (continuous spell checking without touching the defaults).
    void setTextChecking(const TextCheckingSettings &settings);
    [[nodiscard]] bool isContinuousSpellCheckingEnabled() const { return m_settings.continuousSpellChecking; }
    /// Also remembered in the defaults, for the next view.
    void setContinuousSpellCheckingEnabled(bool enabled);

    [[nodiscard]] NoteTextHighlighter *highlighter() const { return m_highlighter; }

    /// The note's layout orientation. Qt lays text out horizontally only, so a vertical note is
    /// shown horizontally; the flag is kept so that the note keeps it in its file.
    void setVerticalLayout(bool vertical) { m_vertical = vertical; }
    [[nodiscard]] bool isVerticalLayout() const { return m_vertical; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TextCheckingSettings m_settings;
    NoteTextHighlighter *m_highlighter;
    bool m_vertical = false;
};
