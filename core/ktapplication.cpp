// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ktapplication.h"

#include "core/base/ovmanager.h"
#include "platform/data/bundle.h"
#include "core/base/corelog.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "platform/base/workspace.h"

#include <QIcon>
#include <QPixmap>

namespace {

// The maker's other products, by their catalogue numbers in the apps list.
const QString kTinderleafAppleID = QStringLiteral("1000005");
const QString kVossberryAppleID = QStringLiteral("1000006");
const QUrl kDropboxURL(QStringLiteral("https://www.dropbox.com/"));

void open(const std::optional<QUrl> &url)
{
    if (url)
        platform::Workspace::openURL(*url);
}

QUrl tinderleafURL()
{
    QUrl url = OVManager::webURLForAppleID(kTinderleafAppleID);
    url.setQuery(QString());
    return url;
}

} // namespace

namespace KTApplicationActions {

std::optional<QUrl> urlFromStringTable(const QString &key)
{
    const QString text = platform::Bundle::main().localizedString(key);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCWarning(lcCore) << "the string-table entry" << key << "is not a URL:" << text;
        return std::nullopt;
    }
    return url;
}

void showHelp()
{
    open(urlFromStringTable(QStringLiteral("SKP_VIDEO_PATH")));
}

void showWebsite()
{
    open(urlFromStringTable(QStringLiteral("ORVANDEL_WEBSITE")));
}

void showMacAppStore()
{
    open(OVManager().macAppStoreURL());
}

void showiOSVersion()
{
    open(tinderleafURL());
}

void downloadiPhoneVersion()
{
    open(tinderleafURL());
    platform::UserDefaults::standard().setBool(true, QStringLiteral("DownloadedIOSVersion"));
}

void getDropbox()
{
    open(kDropboxURL);
}

void getVossberry()
{
    open(OVManager::storeURLForAppleID(kVossberryAppleID));
}

} // namespace KTApplicationActions

KTApplication::KTApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    const OVManager bundle;
    setApplicationName(bundle.bundleName());
    setApplicationDisplayName(bundle.displayName());
    setApplicationVersion(platform::plistString(platform::Bundle::main().objectForInfoDictionaryKey(
                                                    QStringLiteral("CFBundleShortVersionString")))
                              .value_or(QString()));
    setOrganizationDomain(QStringLiteral("skiffpane.app"));
    // Matches the installed desktop entry, so the desktop links our windows to it.
    setDesktopFileName(QStringLiteral("skiffpane"));
    // A status-item application: closing a window never ends it.
    setQuitOnLastWindowClosed(false);
    const platform::Image icon = bundle.appIcon();
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon.qimage())));
}

KTApplication::~KTApplication() = default;
