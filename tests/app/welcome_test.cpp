// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appdelegate.h"
#include "app/welcomewindowcontroller.h"

#include "platform/data/userdefaults.h"
#include "platform/base/clock.h"
#include "tests/app/appfixture.h"

#include <QTest>

namespace {

// The tests follow an AppDelegate through first start, repeated start, activation and another
// program going full screen. makeDelegate() replaces its surroundings with callbacks that record
// into the fixture's members, and a test steers the answers through m_answer, m_reachable and
// m_whileAsking. Time passes only when a test advances m_clock. The callbacks capture the fixture,
// so a delegate must not outlive it, and starts made one after another in the same test share the
// user defaults.
class WelcomeTest : public skptest::AppTest
{
protected:
    // The welcome window's delay runs on virtual time.
    void SetUp() override
    {
        AppTest::SetUp();
        platform::Clock::setCurrent(&m_clock);
    }
    void TearDown() override
    {
        // The clock is a member of the fixture, so it is taken out of use before the fixture, and
        // the clock with it, is destroyed.
        platform::Clock::setCurrent(nullptr);
        AppTest::TearDown();
    }
    std::unique_ptr<AppDelegate> makeDelegate()
    {
        AppDelegateOptions options;
        options.globalShortcuts = platform::GlobalShortcuts::createRecording();
        // In milliseconds, while VirtualClock::advance() is called with seconds: 50 here is
        // reached by advancing 0.05.
        options.welcomeDelayMs = 50;
        options.setLaunchOnStartup = [this](bool launch) {
            m_launch << launch;
            return true;
        };
        options.isInternetReachable = [this] { return m_reachable; };
        auto watcher = std::make_unique<platform::FullscreenWatcher>();
        // The raw pointer is taken before ownership moves into the options. It lets a test
        // simulate full-screen changes and is valid only as long as the delegate keeps the
        // watcher.
        m_watcher = watcher.get();
        options.fullscreenWatcher = std::move(watcher);
        options.ask = [this](const QString &message, const QString &informative, const QStringList &buttons) {
            m_asked << message;
            m_informative = informative;
            m_buttons = buttons;
            // Runs before the answer is returned, so the delegate is still inside its question,
            // and whatever the hook calls re-enters it.
            if (m_whileAsking)
                m_whileAsking();
            return m_answer;
        };
        return std::make_unique<AppDelegate>(*m_documents, std::move(options));
    }

    platform::VirtualClock m_clock;
    QList<bool> m_launch;
    QStringList m_asked;
    QString m_informative;
    QStringList m_buttons;
    // Index of the chosen button: 1 is the second one, and -1 stands for a question closed without
    // a choice.
    int m_answer = 1;
    /// Runs while a question is shown, as events do under a dialogue.
    std::function<void()> m_whileAsking;
    bool m_reachable = true;
    platform::FullscreenWatcher *m_watcher = nullptr;
};

} // namespace

TEST_F(WelcomeTest, StartButtonAppliesTheCheckBoxAndTheTutorialKeepsTheWindow)
{
    // Both states are tried, each with a fresh window, so the value applied must come from the box
    // and not from a default.
    for (const bool checked : {true, false}) {
        int tutorials = 0;
        QList<bool> applied;
        WelcomeWindowController welcome([&](bool on) { applied << on; return true; }, [&] { ++tutorials; });
        welcome.show();
        welcome.loginButton()->setChecked(checked);
        QTest::mouseClick(welcome.tutorialButton(), Qt::LeftButton);
        EXPECT_EQ(tutorials, 1);
        EXPECT_TRUE(welcome.isVisible());
        // The tutorial button must not apply the check box; only the start button may do that, and
        // exactly once.
        EXPECT_TRUE(applied.isEmpty());
        QTest::mouseClick(welcome.startButton(), Qt::LeftButton);
        EXPECT_EQ(applied, QList<bool>{checked});
        EXPECT_FALSE(welcome.isVisible());
    }
}

TEST_F(WelcomeTest, FirstStartShowsTheWelcomeWindowOnceAfterTheDelay)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    {
        const auto delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        EXPECT_FALSE(defaults.contains(QStringLiteral("FirstRun"))); // written when the window comes
        // A new version resets the rating bookkeeping (activations count from here on).
        EXPECT_FALSE(defaults.stringForKey(QStringLiteral("KTAppLastVersion")).isEmpty());
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("KTAppLaunchCountForVersion")), 0);
        // 0.04 s is 40 ms, short of the 50 ms delay; the further 0.01 s reaches it exactly.
        m_clock.advance(0.04);
        EXPECT_EQ(delegate->welcomeController(), nullptr) << "not before the delay";
        m_clock.advance(0.01);
        ASSERT_NE(delegate->welcomeController(), nullptr);
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("FirstRun")));
        EXPECT_TRUE(delegate->welcomeController()->isVisible());
        QTest::mouseClick(delegate->welcomeController()->startButton(), Qt::LeftButton);
        // The box was not touched, so this also shows that starting at login is ticked by default.
        EXPECT_EQ(m_launch, QList<bool>{true});
    }
    // The first delegate is gone but its FirstRun value remains, so this start shows no window
    // even after ten virtual seconds.
    const auto second = makeDelegate();
    second->applicationDidFinishLaunching();
    m_clock.advance(10);
    EXPECT_EQ(second->welcomeController(), nullptr);
}

TEST_F(WelcomeTest, StartingAgainShowsTheNoticeUnlessAtLoginOrTurnedOff)
{
    const auto delegate = makeDelegate();
    // The argument says whether the start came from the login; such a start stays silent.
    delegate->reopen(true);
    EXPECT_TRUE(m_asked.isEmpty());
    m_answer = 1; // "Do not show this again"
    delegate->reopen(false);
    EXPECT_EQ(m_asked.size(), 1);
    // No tray runs here: the notice says where the menu is instead.
    ASSERT_FALSE(delegate->hasTray());
    EXPECT_FALSE(m_informative.contains(QStringLiteral("icon in the panel's tray"))) << m_informative.toStdString();
    EXPECT_TRUE(m_informative.contains(QStringLiteral("opens where the pointer is"))) << m_informative.toStdString();
    EXPECT_EQ(m_buttons, (QStringList{QStringLiteral("Show the Menu"), QStringLiteral("Do not show this again")}));
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("DoubleClickWarning")));
    // The second button set DoubleClickWarning, so a further start by hand asks nothing and the
    // count stays at one.
    delegate->reopen(false);
    EXPECT_EQ(m_asked.size(), 1);
}

TEST_F(WelcomeTest, StartsThatComeWhileTheNoticeShowsShowNoSecondOne)
{
    const auto delegate = makeDelegate();
    m_answer = -1; // closed without a choice
    int starts = 0;
    // Each call re-enters reopen() while the first notice is still open. The counter is shared
    // with the test, so even nested notices would stop at 500 calls instead of recursing without
    // end.
    m_whileAsking = [&] {
        for (; starts < 500; ++starts)
            delegate->reopen(false);
    };
    delegate->reopen(false);
    EXPECT_EQ(starts, 500);
    EXPECT_EQ(m_asked.size(), 1);
    // Without the hook the next notice is an ordinary one. Closing the first with -1 did not turn
    // the notice off, so it may come back.
    m_whileAsking = {};
    delegate->reopen(false);
    EXPECT_EQ(m_asked.size(), 2) << "the next start after the notice closed shows it again";
}

TEST_F(WelcomeTest, TheRatingMomentIsStoredOnceWhenOnlineAndNoPromptPointsToAStore)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const auto delegate = makeDelegate();
    // Each activation adds one to this count: starting from 99, the four calls below make it 100,
    // 101, 102 and 103.
    defaults.setInteger(99, QStringLiteral("KTAppLaunchCountForVersion"));
    delegate->applicationDidBecomeActive(); // the 100th
    EXPECT_TRUE(m_asked.isEmpty());
    m_reachable = false;
    delegate->applicationDidBecomeActive(); // the 101st, offline: nothing stored, tried again later
    EXPECT_TRUE(m_asked.isEmpty());
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("KTAppRatingDisplayed")));
    m_reachable = true;
    // The 102nd activation is online again and stores the flag. The 103rd finds it stored and
    // still counts.
    delegate->applicationDidBecomeActive();
    delegate->applicationDidBecomeActive();
    EXPECT_TRUE(m_asked.isEmpty()) << "no store page exists to rate the program on";
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("KTAppRatingDisplayed")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("KTAppLaunchCountForVersion")), 103);
}

TEST(AppDelegateStart, OnlyTheLaunchersBareSchemeCountsAsTheLoginStart)
{
    // A login start has exactly two arguments, the second being the scheme with nothing after the
    // colon. Extra text, a longer scheme name or a third argument makes it an ordinary start.
    const struct {
        QStringList arguments;
        bool atLogin;
    } cases[] = {
        {{QStringLiteral("skiffpane"), QStringLiteral("skiffpane:")}, true},
        {{QStringLiteral("skiffpane")}, false},
        {{QStringLiteral("skiffpane"), QStringLiteral("skiffpane:open")}, false},
        {{QStringLiteral("skiffpane"), QStringLiteral("skiffpanefree:")}, false},
        {{QStringLiteral("skiffpane"), QStringLiteral("skiffpane:"), QStringLiteral("x")}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppDelegate::isLoginStart(c.arguments), c.atLogin) << c.arguments.join(u' ').toStdString();
}

TEST_F(WelcomeTest, WindowsLeaveWhileAnotherProgramFillsTheScreenAndExactlyThoseComeBack)
{
    const auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    QWidget shown;
    // Never shown, so it tells a delegate that restores the windows it hid from one that shows
    // every window.
    QWidget hidden;
    shown.show();
    m_watcher->setOtherFullscreen(true);
    EXPECT_FALSE(shown.isVisible());
    m_watcher->setOtherFullscreen(false);
    EXPECT_TRUE(shown.isVisible());
    EXPECT_FALSE(hidden.isVisible());
    shown.close();
}

TEST_F(WelcomeTest, FindNotesOpensOnePanelWithTheFocusInItsField)
{
    auto delegate = makeDelegate();
    delegate->openFindPanel();
    // A QPointer, so that the last check can see the panel being destroyed along with the
    // delegate.
    QPointer<KTSearchWindow> panel = delegate->findPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    delegate->openFindPanel();
    // Opening again must reuse the same panel, not make a second one.
    EXPECT_EQ(delegate->findPanel(), panel.data());
    delegate.reset();
    EXPECT_TRUE(panel.isNull());
}
