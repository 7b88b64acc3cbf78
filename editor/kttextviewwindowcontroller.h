// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window controller of a text note's editor: builds the editor when the note unfolds (reading
// the note file anew), keeps the nine text-checking settings in the defaults, marks the note dirty
// on every edit, owns the note colour and its seven entries, applies a chosen character theme, and
// answers the colour picker and the hover preview.
//
// The content window of the edge windows hosts it through KTContentView (contentWidget()); the
// controller makes no window of its own.

#include "core/documents/ktwindowcontroller.h"
#include "edges/contentview.h"
#include "itemlabels/colorlabelmenuitemview.h"
#include "editor/ktnotetextview.h"
#include "platform/base/clock.h"

#include <QColor>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class KTTextViewPreviewController;
class QTextDocument;
class QWidget;

class KTTextViewWindowController : public KTTextViewWindowControllerBase,
                                   public KTContentView,
                                   public NoteTextViewDelegate,
                                   public ColorLabelMenuItemViewDelegate
{
public:
    /// Seconds after its first unsaved change that a note saves itself, and between retries of a
    /// save that failed.
    static constexpr double kAutosaveDelay = 2.0;
    static constexpr double kAutosaveRetryDelay = 30.0;

    /// Text container inset of the note text: 3 points left and right, 6 above and below.
    static constexpr QSizeF TextContainerInset{3, 6};
    /// The scroll view sits inside the content by this on every side (room for the shadow).
    static constexpr int ShadowInset = 10;

    explicit KTTextViewWindowController(KTDocument *document);
    ~KTTextViewWindowController() override;

    /// The note's text view; null while the editor is not loaded.
    [[nodiscard]] KTNoteTextView *textView() const { return m_textView; }

    /// The editor's content (built on first use), for the content window to host.
    [[nodiscard]] QWidget *contentView();
    /// Loads the editor: text view, inset, text-checking settings, the model's text.
    void loadNib();
    /// Records the layout orientation and takes the editor down.
    void unloadNib();
    /// Reads the note file anew and prepares the editor for the content window; null (after an
    /// alert) when the file cannot be read, in which case the note stays folded.
    QWidget *generateContentView() override;
    /// The content window went away (null) or came: without one there is no text view.
    void setContentWindow(QWidget *window) override;

    /// Writes the nine text-checking settings while the editor is loaded, then saves a dirty note.
    void save() override;
    /// Reads the note file and converts its text for the editor on a worker, so that the unfold
    /// that may follow finds them done (used while the file stays as it was read); `wanted` false
    /// drops them.
    void prepareContentView(bool wanted) override;
    /// Whether the worker asked for by prepareContentView() is done.
    [[nodiscard]] bool isContentViewPrepared() const
    {
        return m_builtAhead || (m_prepared.isValid() && m_prepared.isFinished());
    }
    /// Whether the editor's view was built from the worker's document before the unfold asked for it.
    [[nodiscard]] bool hasViewBuiltAhead() const { return m_builtAhead && m_contentView; }

    // KTContentView
    [[nodiscard]] QWidget *contentWidget() override { return contentView(); }
    [[nodiscard]] DataModel *model() const override;
    void takeFocus() override;
    void commitEditing() override;

    // KTTextViewWindowControllerBase
    /// A view built ahead of the unfold only shows the file: it holds no text of the note's yet.
    [[nodiscard]] bool hasTextView() const override { return m_textView != nullptr && !m_builtAhead; }
    [[nodiscard]] bool isTextViewInWindow() const override;
    [[nodiscard]] platform::AttributedString textViewText() const override;
    void setTextViewText(const platform::AttributedString &text) override;
    void setBackgroundColor(const std::optional<platform::Color> &color) override;
    void setTransparency(double transparency) override;

    // Colours.
    [[nodiscard]] static QList<QColor> backgroundColors();
    [[nodiscard]] static QStringList backgroundColorLabels();
    /// Where colour entries are looked up before the defaults (the synced key-value store); the
    /// application installs it. A value that is not a string counts as absent.
    static void setKeyValueStoreLookup(std::function<QVariant(const QString &key)> lookup);

    // Colour picker delegate and action.
    [[nodiscard]] std::optional<QList<int>> currentlySelectedLabels(const ColorLabelMenuItemView &view) const override;
    void applyLabelToSelectedRows(const ColorLabelMenuItemView &view, int chosenIndex);

    // Themes.
    [[nodiscard]] QString themeIdentifier() const;
    void setThemeIdentifier(const QString &key);

    /// The hover preview's content: a read-only view of the stored text.
    [[nodiscard]] std::unique_ptr<KTTextViewPreviewController> viewControllerInPopover() const;
    [[nodiscard]] int popoverAppearance() const { return 0; }

    /// Hooks to the windows (set by the edge windows): the tab's animation on every change, and an
    /// alert for an error.
    std::function<void()> onTextDidChange;
    std::function<void(const QString &message)> showError;

    // NoteTextViewDelegate
    bool textViewShouldChangeText(GraphicResizableTextView &view, int position, int length,
                                  const QString &replacement) override;
    void textDidChange(GraphicResizableTextView &view) override;
    void iOS7_PasteFix(GraphicResizableTextView &view) override;

    /// Expires with the controller: menus that outlive it check it before calling back.
    [[nodiscard]] std::weak_ptr<void> lifetime() const { return m_lifetime; }

    /// True while an input method is composing in the text view (its text is not committed yet).
    [[nodiscard]] bool isComposing() const;
    /// Saves a dirty note the way a fold does, unless an input method is composing.
    void autosave();

private:
    void markDirty();
    /// Shows the model's text in the text view (the worker's conversion of it when there is one).
    void showModelText();
    /// The editor's two scroll bars are ColorScrollers in the note's colour.
    void installColorScrollers();
    [[nodiscard]] QColor noteColor() const;

    struct PreparedNote;
    /// The worker's note, once it is done (waiting for it while it runs); null when none was asked.
    [[nodiscard]] std::shared_ptr<PreparedNote> takePreparedNote();
    /// The worker is done while the pointer still rests on the folded tab: the editor's view is
    /// built from its document at the size it will show at, so the unfold only has to show it.
    void buildViewAhead();
    /// The view built ahead is no longer what the unfold would show: it goes.
    void dropViewBuiltAhead();
    /// The content's size in the content window: the note's size and the shadow margin.
    [[nodiscard]] QSize unfoldedSize() const;
    /// What both a view built ahead and one built at the unfold get from the note.
    void dressTextView();

    platform::Timer m_autosaveTimer;
    QFuture<std::shared_ptr<PreparedNote>> m_prepared;
    std::unique_ptr<QFutureWatcher<std::shared_ptr<PreparedNote>>> m_preparedWatcher;
    // The worker's note whose document the view built ahead shows (its stamp and what it read).
    std::shared_ptr<PreparedNote> m_builtAhead;
    // The converted text that loadNib() shows in place of the model's (read from the same file).
    std::unique_ptr<QTextDocument> m_preparedDocument;
    // Owned by the controller; the content window may hold it as a child meanwhile (and delete it
    // with itself), so it is watched rather than held.
    QPointer<QWidget> m_contentView;
    QPointer<KTNoteTextView> m_textView;
    QPointer<QWidget> m_contentWindow;
    std::shared_ptr<void> m_lifetime = std::make_shared<int>(0);
};
