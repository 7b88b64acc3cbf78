// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The document controller the application makes: the base's folders and watching, plus the making
// of new notes and folder items (from an edge click or drop, the New Note shortcut, the New
// command) and the actions over all documents (unfold or fold all, realign, auto-hide, tab size,
// transparency, Find Notes).
//
// New files are named after the local date and time ("20241231-2359.rtf"), made unique in their
// folder with "-2", "-3"..., and created exclusively, so a file that appears meanwhile (a sync
// client's) is never overwritten. A file that cannot be written is reported through the alert seam
// and nothing is opened.

#include "core/controller/ktdocumentcontroller.h"
#include "edges/ktanchor.h"
#include "platform/base/color.h"
#include "platform/text/attributedstring.h"


#include <functional>
#include <variant>

class Theme;

/// What a new item holds: nothing (a click), dropped text (plain or rich), or dropped folder paths.
using KTEdgeContents = std::variant<std::monostate, QString, platform::AttributedString, QStringList>;

/// What the interface above the core lends to note creation.
struct KTEdgeCreationHooks {
    /// Attributes of dropped plain text: the preferences' default font and colour, where set.
    std::function<platform::TextAttributes()> defaultTextAttributes;
    /// The note background colours: white, then the six colour sets.
    std::function<QList<platform::Color>()> backgroundColors;
    /// The one-time notice after the first folder item (message text, notice key).
    std::function<void(const QString &message, const QString &key)> showNotice;
    /// Brings the application forward after a creation.
    std::function<void()> activate;
    /// The current local time; empty: the clock.
    std::function<QDateTime()> now;
};

class KTEdgeDocumentController : public KTDocumentController
{
    Q_OBJECT
public:
    explicit KTEdgeDocumentController(KTDocumentControllerOptions options = {}, KTEdgeCreationHooks hooks = {},
                                      QObject *parent = nullptr);
    ~KTEdgeDocumentController() override;

    /// Reads the folder-popup colour theme, runs the base start-up, then unhides the tabs.
    bool init() override;

    /// The shared controller when it is one of ours.
    [[nodiscard]] static KTEdgeDocumentController *sharedEdgeDocumentController();

    /// "yyyyMMdd-HHmm" of `time` with the calendar year and C-locale digits.
    [[nodiscard]] static QString nowString(const QDateTime &time);

    /// Writes, opens and unfolds a new item next to the pointer on `anchor`'s edge: a folder item
    /// for the last of dropped paths, else a note holding the contents. Answers the new document
    /// (null when nothing could be written or opened, which has been shown).
    KTDocument *edgeClickedOn(qint64 anchor, const KTEdgeContents &contents, const Theme *theme);
    /// Writes, opens and unfolds an empty note named from "Untitled.rtf".
    KTDocument *newDocument();

    // Actions over all documents.
    /// Passes the search string to every note.
    void findNotes(const QString &string);
    /// Unfolds every folded attached document, or folds all when none is folded.
    void expandAll();
    /// Puts every attached document back at its place on the edge.
    void alignAll();
    /// Every document's transparency.
    void setTransparency(double transparency);
    /// Shows every tab; with "KTAutoHide" on the folded ones hide again 4 seconds later.
    void unhideDocuments();
    /// Hides every folded tab.
    void hideDocuments();
    [[nodiscard]] bool isHideTimerActive() const { return m_hideTimer.isActive(); }
    /// Stores the tab size (0 to 100), rescales every theme and shows the tabs.
    void setHeaderSize(double size) override;
    /// Switches the title tabs of folder items to the mini (true) or normal title theme, keeping
    /// their scale, title and user info, and redraws them.
    void toggleMiniTheme(bool mini);
    /// Announces the new folder-popup colour theme, then redraws the folder items' title tabs.
    void toggleSKPColorTheme();
    /// Refreshes the grids of folder items with title tabs, their icons made anew.
    void updateCollectionViews();
    /// The tag list changed: unfolded folder items refresh their grids, and every tab is drawn
    /// again (a folder item's with its folder's tag colours read anew).
    void xattrDidChange();
    /// Posted by toggleSKPColorTheme() through the default notification centre.
    static inline const QString colorThemeDidChangeNotification = QStringLiteral("KTSKPColorThemeDidChangeNotification");

protected:
    /// Folds every attached unfolded note when "KTCloseWhenInactive" is on.
    void applicationWillResignActive() override;

private:
    KTDocument *createFolderItem(const DataModel &model, const QString &folder);
    KTDocument *createNote(const DataModel &model, const KTEdgeContents &contents);
    /// Opens the new file at `path` and unfolds it; null (the error shown) when it cannot be opened.
    KTDocument *openNewFile(const QString &path);
    [[nodiscard]] QDateTime now() const;
    void activate() const;

    KTEdgeCreationHooks m_hooks;
    platform::Timer m_hideTimer;
};
