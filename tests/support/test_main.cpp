// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every unit-test binary.

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives every test its own empty HOME with XDG folders inside, removed afterwards.
class FreshHomeListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo &) override
    {
        m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/skp-test-XXXXXX"));
        const QString home = m_home->path();
        qputenv("HOME", home.toUtf8());
        const QString config = home + QStringLiteral("/.config");
        const QString data = home + QStringLiteral("/.local/share");
        const QString cache = home + QStringLiteral("/.cache");
        for (const QString &dir : {config, data, cache})
            QDir().mkpath(dir);
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", data.toUtf8());
        qputenv("XDG_CACHE_HOME", cache.toUtf8());
    }

    void OnTestEnd(const testing::TestInfo &) override { m_home.reset(); }

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // The test binaries live in <build>/tests; the program's resources are found from the
    // executable's folder, which is <build>/tests, so both share <build>/share.
    QApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
    return RUN_ALL_TESTS();
}
