// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's workspaces (virtual desktops), as far as our windows need them: which one is
// shown now, and when that changes. The window manager hides its own windows on a switch, but our
// edge windows bypass it, so they follow the current workspace themselves. On X11 the answer is the
// root window's _NET_CURRENT_DESKTOP, followed through its property events (nothing is polled);
// elsewhere, and in tests, it is whatever was set by hand.

#include <QObject>

#include <optional>

namespace platform {

class Workspaces : public QObject
{
    Q_OBJECT
public:
    ~Workspaces() override;

    /// The service of this process: the X11 one on the xcb platform, else a manual one.
    [[nodiscard]] static Workspaces &instance();

    /// The workspace shown now, from 0; nothing where the desktop names none (no window manager,
    /// or one without workspaces).
    [[nodiscard]] virtual std::optional<int> current() const = 0;

Q_SIGNALS:
    /// The user went to another workspace.
    void currentChanged();

protected:
    Workspaces() = default;
};

/// Workspaces set by hand: the offscreen platform and tests.
class ManualWorkspaces final : public Workspaces
{
    Q_OBJECT
public:
    [[nodiscard]] std::optional<int> current() const override { return m_current; }
    void setCurrent(std::optional<int> workspace);

private:
    std::optional<int> m_current;
};

/// The manual service when this process uses it; nothing on X11.
[[nodiscard]] ManualWorkspaces *manualWorkspaces();

} // namespace platform
