// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ktapplication.h"

#include "appsupport/ovmanager.h"
#include "core/userprompts.h"
#include "platform/data/bundle.h"
#include "appsupport/corelog.h"
#include "platform/data/propertylist.h"
#include "settings/settings.h"
#include "platform/base/desktopentry.h"
#include "platform/base/workspace.h"

#include <QFileInfo>
#include <QIcon>
#include <QPixmap>

namespace {

// The maker's other products, by their catalogue numbers in the apps list.
const QString kTinderleafAppleID = QStringLiteral("1000005");
const QString kVossberryAppleID = QStringLiteral("1000006");
const QUrl kDropboxURL(QStringLiteral("https://www.dropbox.com/"));

// `text` and `informative` come in ready to show: callers look them up with localized() first, so
// nothing is translated here.
void alert(const QString &text, const QString &informative)
{
    qCWarning(lcCore) << "*** Error ***" << text << informative;
    UserPrompts::shared().showError(text, informative);
}

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

// Takes the optional as the lookups return it: without a value nothing opens and no prompt
// appears, so a caller that needs to tell the user has to check first.
void open(const std::optional<QUrl> &url)
{
    if (url)
        platform::Workspace::openURL(*url);
}

QUrl tinderleafURL()
{
    // A null string drops the query together with its "?"; the rest of the address stays as the
    // apps list gave it.
    QUrl url = OVManager::webURLForAppleID(kTinderleafAppleID);
    url.setQuery(QString());
    return url;
}

} // namespace

namespace KTApplicationActions {

// The scheme is checked separately because a relative reference such as "help/index.html" is a
// valid QUrl. It has no scheme, so it is logged and refused here instead of reaching the desktop's
// opener.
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

QString helpPagePath()
{
    const platform::Bundle &bundle = platform::Bundle::main();
    const QString name = bundle.localizedString(QStringLiteral("SKP_VIDEO_PATH"));
    const QString path = bundle.pathForResource(name, QString());
    // The path is checked on disk, so callers need to test only for empty: a missing page and a
    // folder of that name both give an empty path.
    return QFileInfo(path).isFile() ? path : QString();
}

// Each way of returning false has shown one alert before, so a caller must not add its own.
bool showHelp()
{
    const QString page = helpPagePath();
    if (page.isEmpty()) {
        // helpPagePath() gave back nothing to show, so the place where the page was expected is
        // put together again for the message.
        alert(localized(QStringLiteral("The help page is missing.")),
              platform::Bundle::main().resourcePath() + u'/'
                  + platform::Bundle::main().localizedString(QStringLiteral("SKP_VIDEO_PATH")));
        return false;
    }
    // The desktop's choice for HTML files, else the first program that says it shows them. One
    // that only edits plain text (which HTML derives from) would show the markup, not the page.
    const platform::DesktopEntry::FileApplications apps = platform::DesktopEntry::applicationsForFile(page);
    // The default application goes first but passes the same MIME test as the others: a plain text
    // editor set as the default for HTML is skipped and the search goes on.
    QList<platform::DesktopApplication> candidates = apps.others;
    if (apps.defaultApplication)
        candidates.prepend(*apps.defaultApplication);
    std::optional<platform::DesktopApplication> viewer;
    for (const platform::DesktopApplication &app : std::as_const(candidates)) {
        if (app.mimeTypes.contains(QStringLiteral("text/html")) || app.mimeTypes.contains(QStringLiteral("application/xhtml+xml"))) {
            viewer = app;
            break;
        }
    }
    QString error;
    // Only the first match is started. If that fails, no other candidate is tried and `error`
    // holds the reason for the alert below.
    if (viewer && platform::DesktopEntry::open(*viewer, page, &error))
        return true;
    // The string table marks the place with %@, which QString::arg() does not know, so the path is
    // put in with replace().
    const QString informative = localized(QStringLiteral("The help page is %@. Open it in a web browser."))
                                    .replace(QStringLiteral("%@"), page);
    if (!viewer)
        alert(localized(QStringLiteral("No program to show the help page is installed.")), informative);
    else
        alert(localized(QStringLiteral("The help page could not be opened.")), error + u'\n' + informative);
    return false;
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
    // Set whether or not a page came up, since open() reports nothing back.
    Settings::shared().setDownloadedIOSVersion(true);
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
    // Without a readable version entry the version is left empty and start-up goes on.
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
