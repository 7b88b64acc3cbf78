// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a document asks of the window controller that shows it. The edge windows, the note editor
// and the folder popup provide the real controllers; a document owns its controller and the
// controller refers back to it weakly. Until they are installed a document opens without windows.

#include "platform/base/color.h"
#include "platform/text/attributedstring.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class KTDocument;

class KTWindowController
{
public:
    explicit KTWindowController(KTDocument *document);
    virtual ~KTWindowController();
    KTWindowController(const KTWindowController &) = delete;
    KTWindowController &operator=(const KTWindowController &) = delete;

    /// The document shown; null once it is gone.
    [[nodiscard]] KTDocument *document() const;

    /// Unfolds the note and makes it the key window.
    virtual void expand() {}
    /// Unfolds the note; with true it does not become the key window. The text view exists afterwards.
    virtual void expandWithoutMakingKeyWindow(bool withoutKey) { (void)withoutKey; }
    /// Saves a dirty document and folds the note back to its tab.
    virtual void collapse() {}
    /// Folds once a running animation ends, else refreshes the snapshot and folds now.
    virtual void collapeWithRefreshing() {}
    virtual void hide() {}
    virtual void unhide() {}
    virtual void updateLayout();
    virtual void scaleChanged() {}
    /// Lays out and redraws the tab.
    virtual void updateHeaderWindow();
    /// Takes every window of the note down.
    virtual void close() {}
    /// The note's windows take the user's transparency as it is now.
    virtual void refreshTransparency() {}

    /// The controller of what the unfolded note shows, when this one hosts another (the edge
    /// windows host the note editor); the document reaches the text through it.
    [[nodiscard]] virtual KTWindowController *contentController() const { return nullptr; }
    /// The controller hosting this one: layout and tab requests of a hosted controller go there.
    [[nodiscard]] KTWindowController *hostController() const { return m_host; }
    void setHostController(KTWindowController *host) { m_host = host; }

    // What the host asks of, or tells, the controller it hosts.
    /// Whether the snapshot window the note folds in casts a shadow.
    [[nodiscard]] virtual bool animationWindowHasShadow() const { return true; }
    /// A fold, unfold or spring-back of the note's windows has just ended.
    virtual void windowAnimationDidEnd() {}

private:
    QPointer<KTDocument> m_document;
    KTWindowController *m_host = nullptr;
};

/// The controller of a text note: it may hold a text view with newer text than the model.
class KTTextViewWindowControllerBase : public KTWindowController
{
public:
    using KTWindowController::KTWindowController;

    /// True while the note's content (and with it the text view) is loaded.
    [[nodiscard]] virtual bool hasTextView() const = 0;
    /// True when the text view is in a window.
    [[nodiscard]] virtual bool isTextViewInWindow() const = 0;
    /// The text view's text; meaningful only with a text view.
    [[nodiscard]] virtual platform::AttributedString textViewText() const = 0;
    /// Replaces the text view's text (nothing without a text view).
    virtual void setTextViewText(const platform::AttributedString &text) = 0;
    /// Gives the text view and the document the colour (nothing: no colour).
    virtual void setBackgroundColor(const std::optional<platform::Color> &color) = 0;
    virtual void setTransparency(double transparency) { (void)transparency; }
    /// Scrolls the text view to `range` and shows the find indicator on it.
    virtual void showFindIndicatorForRange(platform::TextRange range) { (void)range; }
};

/// The controller of a folder item.
class KTFolderWindowControllerBase : public KTWindowController
{
public:
    using KTWindowController::KTWindowController;

    /// The icon size, spacing or fonts changed while unfolded.
    virtual void updateCollectionView() {}
    /// The icons must be made anew (a setting changed), unfolded or not.
    virtual void updateCollectionViewClearingIconCache() {}
    /// Re-reads where the folder is and its tag colours for the tab.
    virtual void checkContentsValidity() {}
};

/// Makes the controller for a document (by its file type); nothing for no windows.
using KTWindowControllerFactory = std::function<std::unique_ptr<KTWindowController>(KTDocument &document)>;
