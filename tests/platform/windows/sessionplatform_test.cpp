// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/sessionplatform.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
// Sets or clears an environment variable for one scope.
class ScopedEnv
{
public:
    // The old state is read before set() overwrites it, and "unset" is kept apart from "set but
    // empty". The name is stored as a bare pointer, so pass a literal. Nested guards on one
    // variable unwind in reverse order.
    ScopedEnv(const char *name, std::optional<QByteArray> value)
        : m_name(name)
        , m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedEnv() { set(m_old); }

private:
    // No value removes the variable, which differs from setting it to an empty string.
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    const char *m_name;
    std::optional<QByteArray> m_old;
};
} // namespace

TEST(SessionPlatform, OnlyAWaylandSessionWithAReachableXDisplayAndNoChoiceOfTheUsersSwitches)
{
    // This outer guard also undoes whatever the tested function itself puts in the variable, so
    // later tests start as before.
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    {
        ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        // Outside a Wayland session there is nothing to report, so the message is empty. The
        // refusals below do return a reason.
        EXPECT_TRUE(platform::selectX11PlatformInWaylandSession().isEmpty());
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
    ScopedEnv wayland("WAYLAND_DISPLAY", QByteArray("wayland-0"));
    {
        ScopedEnv users("QT_QPA_PLATFORM", QByteArray("wayland"));
        EXPECT_TRUE(platform::selectX11PlatformInWaylandSession().contains(QLatin1String("QT_QPA_PLATFORM=wayland")));
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland") << "the user's choice wins";
    }
    {
        ScopedEnv display("DISPLAY", std::nullopt);
        EXPECT_TRUE(platform::selectX11PlatformInWaylandSession().contains(QLatin1String("without a reachable X display")));
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
    {
        ScopedEnv display("DISPLAY", QByteArray(":93517")); // no server there
        EXPECT_TRUE(platform::selectX11PlatformInWaylandSession().contains(QLatin1String("without a reachable X display")));
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
}

TEST(SessionPlatform, WindowPixelsGoInlineUnlessTheUserChose)
{
    {
        ScopedEnv unset("QT_XCB_NO_MITSHM", std::nullopt);
        platform::sendWindowPixelsInline();
        EXPECT_EQ(qgetenv("QT_XCB_NO_MITSHM"), "1");
    }
    // The variable being present is what counts: "0" is kept, though it is not the value that
    // would be written.
    ScopedEnv users("QT_XCB_NO_MITSHM", QByteArray("0"));
    platform::sendWindowPixelsInline();
    EXPECT_EQ(qgetenv("QT_XCB_NO_MITSHM"), "0") << "the user's choice wins";
}
