// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/ktappdelegate.h"

#include "platform/data/bundle.h"
#include "launcher/launcherlog.h"
#include "platform/base/workspace.h"

#include <QCoreApplication>

// Maps the running bundle's identifier to an edition's URL, opens it and quits. The outside
// effects are held as functions in Services, which this constructor fills with the real ones,
// while the other constructor accepts replacements and its own edition table.
KTAppDelegate::KTAppDelegate()
    : KTAppDelegate(Services{
          [] { return platform::Bundle::main().bundleIdentifier(); },
          [](const QUrl &url) { return platform::Workspace::openURL(url); },
          [] { QCoreApplication::quit(); },
      })
{
}

KTAppDelegate::KTAppDelegate(Services services, std::span<const LauncherEdition> editions)
    : m_services(std::move(services)), m_editions(editions)
{
}

QString KTAppDelegate::bundleID() const
{
    return m_services.bundleID ? m_services.bundleID() : QString();
}

std::optional<QUrl> KTAppDelegate::urlForLauncherIdentifier(const QString &identifier,
                                                            std::span<const LauncherEdition> editions)
{
    std::optional<QUrl> url;
    for (const LauncherEdition &edition : editions) {
        // There is no break, so a later matching row replaces an earlier one. A scheme "abc"
        // becomes the URL "abc:".
        if (identifier == edition.launcherIdentifier)
            url = QUrl(edition.scheme.toString() + u':');
    }
    return url;
}

void KTAppDelegate::applicationDidFinishLaunching()
{
    qCInfo(lcLauncher).noquote() << "*** Skiffpane Launcher ***";
    const std::optional<QUrl> url = urlForLauncherIdentifier(bundleID(), m_editions);
    if (url && m_services.openURL)
        m_services.openURL(*url);
    // Reached with or without a match, and whatever openURL returned.
    if (m_services.terminate)
        m_services.terminate();
}
