// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The note text view's middle layer: picture cells (fitted to the text width, copied, pasted and
// dragged through NoteTextConverter) and checkboxes (Insert Checkbox, toggled by a click). Every
// change it makes goes through the document's undo stack.

#include "editor/ktgraphicattachmentcell.h"
#include "editor/zoomtextview.h"
#include "platform/text/attributedstring.h"

#include <QPointer>

#include <memory>

class GraphicResizableTextView;

/// What the text view asks of and tells its owner (the note's window controller).
class NoteTextViewDelegate
{
public:
    virtual ~NoteTextViewDelegate() = default;
    /// Asked before a change the view makes itself (checkboxes); false refuses it.
    virtual bool textViewShouldChangeText(GraphicResizableTextView &view, int position, int length,
                                          const QString &replacement)
    {
        (void)view, (void)position, (void)length, (void)replacement;
        return true;
    }
    /// The text changed (typing, pastes, undo).
    virtual void textDidChange(GraphicResizableTextView &view) { (void)view; }
    /// Sent after every paste.
    virtual void iOS7_PasteFix(GraphicResizableTextView &view) { (void)view; }
    /// A link was clicked; the default opens it through LinkOpener.
    virtual bool textViewClickedOnLink(GraphicResizableTextView &view, const QString &link)
    {
        (void)view, (void)link;
        return false;
    }
};

class GraphicResizableTextView : public ZoomTextView
{
    Q_OBJECT
public:
    static inline const QString CheckboxMenuMark = QStringLiteral("KT_CheckboxTextView");
    /// The family name note files store for checkbox marks; shown with the local colour emoji font.
    static inline const QString CheckboxFontName = QStringLiteral("AppleColorEmoji");

    explicit GraphicResizableTextView(QWidget *parent = nullptr);
    ~GraphicResizableTextView() override;

    void setDelegate(NoteTextViewDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] NoteTextViewDelegate *delegate() const { return m_delegate; }

    /// Shows a note's text (stored form); its pictures become cells bound to this view.
    void setNoteText(const platform::AttributedString &text);
    /// Shows a document made by NoteTextConverter::editorDocument, as setNoteText shows its text.
    void setNoteDocument(std::unique_ptr<QTextDocument> document);
    /// The text as the note file stores it.
    [[nodiscard]] platform::AttributedString noteText() const;
    /// Called after the document's contents were replaced wholesale.
    void documentReplaced();

    /// The character under a viewport point, or -1 (also for an empty text).
    [[nodiscard]] int charIndexOn(const QPoint &viewportPoint) const;
    /// The document rectangle of the character at `index`.
    [[nodiscard]] QRectF rectForCharRange(int index) const;

    /// Inserts `text` (editor form) at the selection as one undo step; pictures become cells.
    void pasteText(const platform::AttributedString &text);
    void pasteText(const QString &text);

    /// Inserts the unchecked mark before the selection.
    void insertCheckbox();
    /// The picture cells in the selection, in text order.
    [[nodiscard]] QList<CellPtr> graphicAttachmentCellArrayInSelectedRange() const;
    /// A cell's picture changed size or look: lays the text out again.
    void graphicAttachmentCellUpdated(const CellPtr &cell);
    /// Narrows every picture wider than the text to its width (when the view fits pictures).
    void fitPictures();
    /// The width pictures are narrowed to, in points (0: no limit), for a text width in document
    /// units; no limit before the view has its size.
    [[nodiscard]] double pictureWidth(double textWidth) const;
    [[nodiscard]] double pictureWidth() const { return pictureWidth(this->textWidth()); }
    /// Whether pictures are narrowed to the text width (the default).
    void setFitsPictures(bool fits) { m_fitsPictures = fits; }

    /// The four checkbox strings of the string table.
    [[nodiscard]] static QString checkboxOff();
    [[nodiscard]] static QString checkboxOn();
    [[nodiscard]] static QString checkboxOffs();
    [[nodiscard]] static QString checkboxOns();

    QMenu *menuForEvent(const QPoint &viewportPoint) override;
    [[nodiscard]] QMimeData *createMimeDataFromSelection() const override;
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

    /// The keyboard modifiers a paste looks at (the live state; tests set them).
    void setModifierSource(std::function<Qt::KeyboardModifiers()> source) { m_modifiers = std::move(source); }

protected:
    /// With the caret just after a checkbox, what is typed next takes the format of the text
    /// before the checkbox (not the mark's emoji font).
    void keepTypingOutOfCheckboxFont();
    /// The format typed text takes at `at` (a cursor without selection) when that differs from the
    /// cursor's own: just after checkboxes, the text's before them.
    [[nodiscard]] std::optional<QTextCharFormat> formatPastCheckboxes(const QTextCursor &at) const;
    /// The font typed text takes where a paste goes (the selection's start).
    [[nodiscard]] std::optional<platform::Font> typingFont() const;
    void textWidthWillChange(double width) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /// Toggles the checkbox at `index`; true when it was one.
    bool toggleCheckbox(int index);

    NoteTextViewDelegate *m_delegate = nullptr;
    std::function<Qt::KeyboardModifiers()> m_modifiers;
    QString m_pressedLink;
    bool m_fitsPictures = true;
    bool m_settingText = false;
};
