// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Global shortcuts: each configured combination is grabbed on the X server's root window, so its
// press reaches us whichever program has the focus (and, as with every desktop hotkey, not that
// program). Only the grabbed combinations are ever seen; no other key press of other programs is.
// A combination another program holds already cannot be grabbed: grab() says so and the log
// names it.
//
// Off X11 (tests, the offscreen platform) the recording backend keeps the grabs in a list and
// lets a test press them.

#include "platform/input/shortcut.h"

#include <QList>
#include <QObject>

#include <memory>

namespace platform {

class GlobalShortcuts : public QObject
{
    Q_OBJECT
public:
    /// The X backend on the xcb platform, else the recording one.
    [[nodiscard]] static std::unique_ptr<GlobalShortcuts> create(QObject *parent = nullptr);
    /// A recording backend, whatever the platform.
    [[nodiscard]] static std::unique_ptr<GlobalShortcuts> createRecording(QObject *parent = nullptr);

    using QObject::QObject;

    /// Grabs the combination (once: a second grab of the same one is a no-op answering true). False
    /// when it cannot be grabbed: another program holds it, or its key has no X key here.
    virtual bool grab(const Shortcut &shortcut) = 0;
    /// Lets go of every grab.
    virtual void ungrabAll() = 0;
    /// The combinations grabbed now, in the order they were grabbed.
    [[nodiscard]] virtual QList<Shortcut> grabs() const = 0;

    // Recording backend only (no-ops elsewhere).
    /// Makes later grabs of `shortcut` fail as if another program held it.
    virtual void setHeldElsewhere(const Shortcut &shortcut) { (void)shortcut; }
    /// Reports a press of `shortcut` when it is grabbed.
    virtual void press(const Shortcut &shortcut) { (void)shortcut; }

Q_SIGNALS:
    /// A grabbed combination was pressed (its own flags, whatever lock keys were on).
    void activated(const platform::Shortcut &shortcut);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Shortcut)
