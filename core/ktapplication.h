// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application object, with the actions that open the help, web and store pages.
//
// The help page is our own, in the bundle; the other actions make their address and hand it to the
// desktop's opener, whose result is not looked at.
// The actions live in KTApplicationActions too, so they can run without an application object of
// this class (tests run under a plain QApplication).

#include <QApplication>
#include <QUrl>

#include <functional>
#include <optional>

namespace KTApplicationActions {

/// The help page shipped in the bundle: the resource the string-table entry "SKP_VIDEO_PATH"
/// names ("help/index.html"); empty when the bundle lacks it.
[[nodiscard]] QString helpPagePath();
/// Opens the help page with the application the desktop opens HTML files with. When there is
/// none, or it does not start, the shared prompts show an error that says so and where the page is;
/// false then.
bool showHelp();
/// The maker's web site: the string-table entry "ORVANDEL_WEBSITE".
void showWebsite();
/// This application's store page; nothing opens without an entry in the apps list.
void showMacAppStore();
/// The store page of the mobile notes product.
void showiOSVersion();
/// The same page as showiOSVersion(); then stores "DownloadedIOSVersion" = YES.
void downloadiPhoneVersion();
/// The file-sync service's site.
void getDropbox();
/// The store page of the memo product.
void getVossberry();

/// The URL made from a string-table entry of the main bundle; nothing when it is not a URL.
[[nodiscard]] std::optional<QUrl> urlFromStringTable(const QString &key);

} // namespace KTApplicationActions

class KTApplication : public QApplication
{
    Q_OBJECT
public:
    KTApplication(int &argc, char **argv);
    ~KTApplication() override;

public Q_SLOTS:
    // The actions above as slots for menus and buttons; the sender plays no part.
    void showHelp() { (void)KTApplicationActions::showHelp(); }
    void showWebsite() { KTApplicationActions::showWebsite(); }
    void showMacAppStore() { KTApplicationActions::showMacAppStore(); }
    void showiOSVersion() { KTApplicationActions::showiOSVersion(); }
    void downloadiPhoneVersion() { KTApplicationActions::downloadiPhoneVersion(); }
    void getDropbox() { KTApplicationActions::getDropbox(); }
    void getVossberry() { KTApplicationActions::getVossberry(); }
};
