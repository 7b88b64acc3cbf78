// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The launcher's whole behaviour: find its edition by its own bundle identifier, open that edition's
// URL scheme (the desktop starts the application that declares it), and quit.

#include "editions/launcheredition.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <span>

class KTAppDelegate
{
public:
    /// What the delegate reaches outside itself; tests replace each of them.
    struct Services {
        /// This program's bundle identifier.
        std::function<QString()> bundleID;
        /// Opens a URL with the desktop's opener.
        std::function<bool(const QUrl &)> openURL;
        /// Ends the program.
        std::function<void()> terminate;
    };

    /// The real launcher: the main bundle's identifier, xdg-open, and quitting the event loop.
    KTAppDelegate();
    explicit KTAppDelegate(Services services, std::span<const LauncherEdition> editions = kLauncherEditions);

    /// "CFBundleIdentifier" of the launcher's own bundle.
    [[nodiscard]] QString bundleID() const;
    /// Logs, opens "<scheme>:" of the matching edition (nothing without a match) and always quits.
    void applicationDidFinishLaunching();

    /// The URL for a launcher identifier: the last matching row of the table wins; nothing without one.
    [[nodiscard]] static std::optional<QUrl> urlForLauncherIdentifier(const QString &identifier,
                                                                      std::span<const LauncherEdition> editions);

private:
    Services m_services;
    std::span<const LauncherEdition> m_editions;
};
