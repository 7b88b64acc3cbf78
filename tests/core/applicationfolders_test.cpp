// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/applicationfolders.h"

#include "bundle_fixture.h"

#include <QFileInfo>

using skptest::MainBundleTest;

namespace {

// Checks the path functions for the documents, folder item and custom theme folders, and the
// lookup of the user's home folder. Each test first sets process-wide state (the main bundle, the
// StandardPaths test switches or the environment) and then compares the returned paths with ones
// built by hand. The table below pairs a function with its name pattern, so one loop covers the
// three of them. The fixture's teardown resets the bundle and the switches, but not environment
// variables.
class ApplicationFolders : public MainBundleTest
{
protected:
    void useBundleNamed(const QString &name)
    {
        useBundle({{QStringLiteral("Info.plist"), skptest::infoPlist({{QStringLiteral("CFBundleName"), name}})}});
    }
};

struct Folder {
    const char *name;
    QString (*path)();
    QString format;
};

// `%1` takes the bundle name: with "Skiffpane" the second row gives "Skiffpane Folders".
const Folder kFolders[] = {
    {"documents", defaultDocumentsFolderPath, QStringLiteral("%1")},
    {"folder items", defaultSkpFolderPath, QStringLiteral("%1 Folders")},
    {"custom themes", customThemesFolderPath, QStringLiteral("%1 Custom Themes")},
};

} // namespace

TEST_F(ApplicationFolders, AreNamedAfterTheBuiltBundleInTheDataHome)
{
    for (const Folder &folder : kFolders) {
        SCOPED_TRACE(folder.name);
        const QString path = folder.path();
        EXPECT_EQ(path, skptest::dataHome() + u'/' + folder.format.arg(QStringLiteral("Skiffpane")));
        EXPECT_EQ(folder.path(), path);
        EXPECT_FALSE(QFileInfo::exists(path)) << "a path function must not create its folder";
    }
}

TEST_F(ApplicationFolders, KeepABundleNameWithSpacesAsItIs)
{
    useBundleNamed(QStringLiteral("Skiff Pane  Notes"));
    for (const Folder &folder : kFolders) {
        SCOPED_TRACE(folder.name);
        EXPECT_EQ(folder.path(), skptest::dataHome() + u'/' + folder.format.arg(QStringLiteral("Skiff Pane  Notes")));
    }
}

TEST_F(ApplicationFolders, LieInTheTemporaryFolderWithoutApplicationSupport)
{
    platform::StandardPaths::setEmptyForTesting(true, false);
    for (const Folder &folder : kFolders) {
        SCOPED_TRACE(folder.name);
        // cleanPath drops a trailing slash of the temporary path, so the joined path has no double
        // one.
        EXPECT_EQ(folder.path(), QDir::cleanPath(QDir::tempPath()) + u'/' + folder.format.arg(QStringLiteral("Skiffpane")));
    }
}

TEST_F(ApplicationFolders, NeverBecomeTheDataHomeItselfWhenTheBundleHasNoName)
{
    // This plist has an identifier but no CFBundleName. With an empty name the documents pattern
    // would give the data home plus a bare slash, so a fixed name has to step in.
    useBundle({{QStringLiteral("Info.plist"), skptest::infoPlist({{QStringLiteral("CFBundleIdentifier"), QStringLiteral("x.y")}})}});
    EXPECT_EQ(defaultDocumentsFolderPath(), skptest::dataHome() + QStringLiteral("/Skiffpane"));
    EXPECT_EQ(defaultSkpFolderPath(), skptest::dataHome() + QStringLiteral("/Skiffpane Folders"));
}

TEST_F(ApplicationFolders, HomeIsTheHomeFolderNotTheTrashParent)
{
    // The Trash lives in the data home; point that elsewhere to make sure it plays no part.
    qputenv("XDG_DATA_HOME", QByteArray(QDir::tempPath().toUtf8() + "/elsewhere/share"));
    EXPECT_EQ(userHomeFolderPath(), skptest::homePath());
    platform::StandardPaths::setEmptyForTesting(false, true);
    EXPECT_EQ(userHomeFolderPath(), skptest::homePath());

    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    const QString withoutHome = userHomeFolderPath();
    // HOME goes back before the check, so later tests find it set. For a temporary folder of /tmp
    // the expected result is its parent, "/".
    qputenv("HOME", home);
    EXPECT_EQ(withoutHome, QFileInfo(QDir::tempPath()).absolutePath());
}
