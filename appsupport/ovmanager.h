// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application's own bundle facts and its store links.
//
// Cheap to make: every answer is read afresh from the bundle (whose Info.plist and string tables are
// cached by the bundle itself). Store links come from the "OrvandelApps" list: the first entry whose
// "Bundle ID" is this application's identifier gives its catalogue number.

#include "platform/graphics/image.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace platform {
class Bundle;
}

class OVManager
{
public:
    /// Answers for the main bundle.
    OVManager();
    /// Answers for `bundle`, which must outlive this object.
    explicit OVManager(const platform::Bundle &bundle);

    /// "CFBundleDisplayName".
    [[nodiscard]] QString displayName() const;
    /// "CFBundleName"; the application folders are named after it.
    [[nodiscard]] QString bundleName() const;
    /// "CFBundleIdentifier".
    [[nodiscard]] QString bundleID() const;
    /// "Version <CFBundleShortVersionString> (<CFBundleVersion>)".
    [[nodiscard]] QString versionString() const;
    /// "NSHumanReadableCopyright".
    [[nodiscard]] QString copyrightString() const;
    /// The image resource named by "CFBundleIconFile"; null when missing.
    [[nodiscard]] platform::Image appIcon() const;

    /// This application's catalogue number from the apps list; nothing without a matching entry.
    [[nodiscard]] std::optional<QString> productAppleID() const;
    /// The product page, as the store opens it.
    [[nodiscard]] std::optional<QUrl> macAppStoreURL() const;
    /// The product page in its web form, for sharing.
    [[nodiscard]] std::optional<QUrl> macAppStoreInSafariURL() const;
    /// The product page without query (the review link form).
    [[nodiscard]] std::optional<QUrl> storeReviewURL() const;
    /// The same as storeReviewURL().
    [[nodiscard]] std::optional<QUrl> storeLinkURL() const;
    /// The page of all the maker's products.
    [[nodiscard]] QUrl appsFromUs() const;

    /// The store's product page for a catalogue number, in the form macAppStoreURL() uses.
    [[nodiscard]] static QUrl storeURLForAppleID(const QString &appleID);
    /// The web form of the product page, as macAppStoreInSafariURL() uses.
    [[nodiscard]] static QUrl webURLForAppleID(const QString &appleID);

private:
    [[nodiscard]] QString infoString(const QString &key) const;

    const platform::Bundle &m_bundle;
};
