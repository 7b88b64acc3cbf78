// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/userprompts.h"

#include "appsupport/corelog.h"

namespace {

// Routes core's questions and notices to the registered prompts, or to a fallback that only logs
// them. shared() chooses between the two at each call, so a reference kept across setShared() may
// point to the former prompts.
class LoggedPrompts final : public UserPrompts
{
public:
    int ask(const KTAlert &alert) override
    {
        qCWarning(lcCore).noquote() << "Unanswered question:" << alert.message << alert.informativeText;
        return declined(alert);
    }
    void notify(const QString &message, const QString &informativeText) override
    {
        qCWarning(lcCore).noquote() << message << informativeText;
    }
    void showError(const QString &message, const QString &informativeText) override
    {
        qCWarning(lcCore).noquote() << message << informativeText;
    }
    void openFolderAccess(const QString &path) override
    {
        qCWarning(lcCore).noquote() << "No folder-access window to grant" << path;
    }
};

UserPrompts *s_shared = nullptr;

} // namespace

UserPrompts::~UserPrompts()
{
    // Only the registered object clears the pointer; destroying one that was already replaced
    // leaves its successor registered.
    if (s_shared == this)
        s_shared = nullptr;
}

UserPrompts &UserPrompts::shared()
{
    static LoggedPrompts logged;
    return s_shared ? *s_shared : logged;
}

void UserPrompts::setShared(UserPrompts *prompts)
{
    s_shared = prompts;
}

int UserPrompts::declined(const KTAlert &alert)
{
    // Index 1 is the Escape button. A single button, or an empty list, which stands for "OK",
    // gives 0.
    return alert.buttons.size() > 1 ? 1 : 0;
}
