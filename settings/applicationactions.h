// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the preferences ask of the running application: the actions that live above them (the
// shortcuts, the Click to Create strips, the tray icon, the actions over all notes). The
// application's delegate implements it and registers itself as the shared one for its life; the
// panes call through shared(), which is null where no application runs (tests, the start), and do
// nothing then.

#include <functional>

class ApplicationActions
{
public:
    virtual ~ApplicationActions();

    /// The registered actions; null when none is registered.
    [[nodiscard]] static ApplicationActions *shared();
    /// Registers `actions` (null unregisters); not owned.
    static void setShared(ApplicationActions *actions);

    /// Re-reads the stored shortcuts and grabs them anew (after each change in the Key Binding pane).
    virtual void updateGlobalShortcut() = 0;
    /// Shows the edge chooser over every screen; when the user is done, the new edge sets are stored,
    /// the strips are made anew and `finished` runs (may be empty).
    virtual void chooseEdges(std::function<void()> finished) = 0;
    /// Makes the Click to Create strips anew from the stored edge sets.
    virtual void updateEdgeStrips() = 0;
    /// Redraws the tray icon after "KTMiniMenuIcon" changed.
    virtual void updateStatusIcon() = 0;
    /// Unfolds every note, or folds them all when all are unfolded, activating the application.
    virtual void expandAll() = 0;
    /// Raises every note's tab above other programs' windows.
    virtual void bringToFront() = 0;
    /// A new empty note on the default edge, next to the pointer.
    virtual void addNewNote() = 0;

protected:
    ApplicationActions() = default;
    ApplicationActions(const ApplicationActions &) = default;
    ApplicationActions &operator=(const ApplicationActions &) = default;
};
