// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a content window hosts while a note is unfolded: the note editor or the folder listing.
// The window fills itself with the view and draws the shadow and resize band around it; the view
// draws inside the rectangle inset 10 points on every side.

class QWidget;
// The note's state; the interface names it only, the content (above core) includes it.
class DataModel;

class KTContentView
{
public:
    virtual ~KTContentView();

    /// The view the content window shows; it follows the window's size. Owned by the content.
    [[nodiscard]] virtual QWidget *contentWidget() = 0;
    /// The state of the note the content shows.
    [[nodiscard]] virtual DataModel *model() const = 0;
    /// Gives the keyboard focus to the part of the content that takes typing, once the window is shown.
    virtual void takeFocus() = 0;
    /// Puts what the user changed into the model, before the content window closes or the note saves.
    virtual void commitEditing() = 0;

    /// Readies the view for a new content window as the note unfolds (a note editor reads its file
    /// anew); null when it cannot, and the note stays folded.
    [[nodiscard]] virtual QWidget *generateContentView() { return contentWidget(); }
    /// The content window came, or went (null): a view that owns its widget takes it down then.
    virtual void setContentWindow(QWidget *window) { (void)window; }
    /// Saves what it keeps besides the note (settings of its own) and the note when dirty.
    virtual void save() {}
    /// The pointer came onto the folded tab (`wanted`), or left it: a view that takes long to ready
    /// may start on it now, off the main thread, and drops what it readied when it is not wanted.
    virtual void prepareContentView(bool wanted) { (void)wanted; }

protected:
    KTContentView() = default;
    KTContentView(const KTContentView &) = default;
    KTContentView &operator=(const KTContentView &) = default;
};
