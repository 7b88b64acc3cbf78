// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window of the very first start: the tutorial link and the start-at-login choice, which the
// start button applies and closes the window with. Closing it any other way changes nothing.

#include <QAbstractButton>
#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class WelcomeWindowController;
}

class WelcomeWindowController : public QDialog
{
    Q_OBJECT
public:
    /// `setLaunchOnStartup` applies the choice (the preferences' login switch); `showHelp` opens the
    /// tutorial.
    WelcomeWindowController(std::function<bool(bool)> setLaunchOnStartup, std::function<void()> showHelp,
                            QWidget *parent = nullptr);
    ~WelcomeWindowController() override;

    [[nodiscard]] QAbstractButton *tutorialButton() const;
    [[nodiscard]] QAbstractButton *startButton() const;
    /// The start-at-login check box.
    [[nodiscard]] QAbstractButton *loginButton() const;

    /// Opens the tutorial; the window stays open.
    void showTutorial();
    /// Applies the check box and closes the window.
    void start();

private:
    std::unique_ptr<Ui::WelcomeWindowController> m_ui;
    std::function<bool(bool)> m_setLaunchOnStartup;
    std::function<void()> m_showHelp;
};
