// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/ovmanager.h"

#include "platform/data/bundle.h"
#include "appsupport/corelog.h"
#include "platform/data/propertylist.h"

#include <algorithm>

namespace {

// This program has no store of its own: its catalogue lives on the project's web site, which is
// also where the store form of a link leads.
const QString kCatalogue = QStringLiteral("https://skiffpane.app");
// Attached to the product page by storeURLForAppleID() and webURLForAppleID(); storeReviewURL()
// passes an empty query instead.
const QString kStoreQuery = QStringLiteral("ls=1&mt=12");

// Puts the number into the path as given: "123" with the store query ends in
// "/app/id123?ls=1&mt=12". Numbers from productAppleID() have already passed isCatalogueNumber().
QUrl productPage(const QString &appleID, const QString &query)
{
    QUrl url(kCatalogue + QStringLiteral("/app/id") + appleID);
    // Setting an empty but non-null query would leave a bare "?" at the end of the address.
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

// A catalogue number is made of decimal digits; anything else from the list makes no link.
bool isCatalogueNumber(const QString &id)
{
    // all_of() is true for an empty range, so the empty string needs its own test. Comparing with
    // '0' to '9' also refuses the other Unicode digits that QChar::isDigit() accepts.
    return !id.isEmpty() && std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

OVManager::OVManager() : m_bundle(platform::Bundle::main()) {}

OVManager::OVManager(const platform::Bundle &bundle) : m_bundle(bundle) {}

QString OVManager::infoString(const QString &key) const
{
    // A key without a string value becomes an empty string, so the callers need not handle an
    // optional.
    return platform::plistString(m_bundle.objectForInfoDictionaryKey(key)).value_or(QString());
}

QString OVManager::displayName() const
{
    return infoString(QStringLiteral("CFBundleDisplayName"));
}

QString OVManager::bundleName() const
{
    return infoString(QStringLiteral("CFBundleName"));
}

QString OVManager::bundleID() const
{
    return infoString(QStringLiteral("CFBundleIdentifier"));
}

QString OVManager::versionString() const
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the first value is
    // not replaced in turn. "2.1" and "345" give "Version 2.1 (345)"; a missing value leaves its
    // place empty.
    return QStringLiteral("Version %1 (%2)")
        .arg(infoString(QStringLiteral("CFBundleShortVersionString")), infoString(QStringLiteral("CFBundleVersion")));
}

QString OVManager::copyrightString() const
{
    return infoString(QStringLiteral("NSHumanReadableCopyright"));
}

platform::Image OVManager::appIcon() const
{
    const QString name = infoString(QStringLiteral("CFBundleIconFile"));
    if (name.isEmpty())
        return {};
    // The name is looked up as written first, since it may already carry its extension, then as
    // svg, then as png. The first path found decides: no later type is tried, even if that image
    // does not load.
    for (const QString &type : {QString(), QStringLiteral("svg"), QStringLiteral("png")}) {
        const QString path = m_bundle.pathForResource(name, type);
        if (!path.isEmpty())
            return platform::Image::fromFile(path);
    }
    qCWarning(lcCore) << "the application icon" << name << "is missing from" << m_bundle.resourcePath();
    return {};
}

std::optional<QString> OVManager::productAppleID() const
{
    const QString path = m_bundle.pathForResource(QStringLiteral("OrvandelApps"), QStringLiteral("plist"));
    if (path.isEmpty())
        return std::nullopt;
    QString error;
    const std::optional<QVariant> list = platform::readPropertyListFile(path, &error);
    // A failed parse and a root that is not an array both end as nothing here; `list` still tells
    // them apart for the log message.
    const std::optional<QVariantList> apps = list ? platform::plistArray(*list) : std::nullopt;
    if (!apps) {
        qCWarning(lcCore) << "the apps list" << path << "is unreadable:" << (list ? QStringLiteral("not an array") : error);
        return std::nullopt;
    }
    const QString me = bundleID();
    for (const QVariant &entry : *apps) {
        const std::optional<QVariantMap> app = platform::plistDict(entry);
        // An entry without a "Bundle ID" string holds no value and so never equals `me`, not even
        // when `me` is empty.
        if (!app || platform::plistString(*app, QStringLiteral("Bundle ID")) != me)
            continue;
        const std::optional<QString> id = platform::plistString(*app, QStringLiteral("Apple ID"));
        if (!id || !isCatalogueNumber(*id)) {
            qCWarning(lcCore) << "the apps list entry of" << me << "has no usable \"Apple ID\"";
            // The first matching entry decides: a bad number ends the search, and a later entry
            // with the same identifier is not tried.
            return std::nullopt;
        }
        return id;
    }
    return std::nullopt;
}

QUrl OVManager::storeURLForAppleID(const QString &appleID)
{
    return productPage(appleID, kStoreQuery);
}

QUrl OVManager::webURLForAppleID(const QString &appleID)
{
    return productPage(appleID, kStoreQuery);
}

std::optional<QUrl> OVManager::macAppStoreURL() const
{
    const std::optional<QString> id = productAppleID();
    // The explicit std::optional is needed because a bare QUrl and std::nullopt have no common
    // type for the conditional operator.
    return id ? std::optional(storeURLForAppleID(*id)) : std::nullopt;
}

std::optional<QUrl> OVManager::macAppStoreInSafariURL() const
{
    const std::optional<QString> id = productAppleID();
    return id ? std::optional(webURLForAppleID(*id)) : std::nullopt;
}

std::optional<QUrl> OVManager::storeReviewURL() const
{
    const std::optional<QString> id = productAppleID();
    return id ? std::optional(productPage(*id, QString())) : std::nullopt;
}

std::optional<QUrl> OVManager::storeLinkURL() const
{
    return storeReviewURL();
}

QUrl OVManager::appsFromUs() const
{
    return QUrl(kCatalogue + QStringLiteral("/apps/"));
}
