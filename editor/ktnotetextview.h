// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The note's text view: the text checking a note editor offers (spelling, links, smart quotes and
// dashes), on top of pictures, checkboxes and zoom.

#include "editor/graphicresizabletextview.h"
#include "editor/textchecking.h"

#include <optional>
#include <utility>

class KTNoteTextView : public GraphicResizableTextView
{
    Q_OBJECT
public:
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

    QMenu *menuForEvent(const QPoint &viewportPoint) override;

    // Fonts and colours: each acts on the selection, or on what is typed next when there is none,
    // as one undoable step.
    /// The font panel (face, size, underline, strikethrough), modal.
    void showFonts();
    /// The colour panel for the text colour, modal.
    void showColors();
    /// Gives the selection (or the typing attributes) what `chosen` changes from `shown`, the font
    /// the panel opened with: a mixed selection keeps its other faces, sizes and styles.
    void applyFont(const QFont &chosen, const QFont &shown);
    void applyTextColor(const QColor &color);
    /// One point bigger (up to 60) or smaller (down to 6), run by run.
    void makeBigger();
    void makeSmaller();

    /// The misspelled word under a viewport point: its document range; nothing when there is none.
    [[nodiscard]] std::optional<std::pair<int, int>> misspelledWordAt(const QPoint &viewportPoint) const;
    /// Replaces the document range by `word` (one undo step).
    void replaceWord(std::pair<int, int> range, const QString &word);
    /// The text of a document range.
    [[nodiscard]] QString wordIn(std::pair<int, int> range) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void changeFontSize(double step, double limit);
    void addSpellingItems(QMenu *menu, const QPoint &viewportPoint);
    void addFontAndCheckingMenus(QMenu *menu);
    /// Replaces the misspelled word just typed by the dictionary's first guess.
    void correctWordBefore(QTextCursor cursor);
    /// Sets one setting by its field and applies it.
    void setSetting(bool TextCheckingSettings::*field, bool on);
    /// The window the panels return the keyboard to.
    void takeKeyboardBack();

    TextCheckingSettings m_settings;
    NoteTextHighlighter *m_highlighter;
    bool m_vertical = false;
    // The misspelled word the pointer last rested on.
    std::optional<std::pair<int, int>> m_hoveredWord;
};
