// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user prompts of a test: everything core would show is recorded, questions are answered by
// the test, and no window opens. Registered as the shared prompts while it lives.

#include "core/userprompts.h"

#include <QList>
#include <QStringList>

#include <functional>

class RecordingPrompts final : public UserPrompts
{
public:
    enum class Kind { Question, Notice, Error };
    struct Shown {
        Kind kind;
        KTAlert alert;
    };

    RecordingPrompts() { setShared(this); }

    /// Runs for every question, notice and error as it shows.
    std::function<void(const KTAlert &)> onShow;
    /// Answers each question; empty: its default button.
    std::function<int(const KTAlert &)> answer;

    QList<Shown> shown;
    /// The paths of each request for the folder-access window, in order.
    QStringList accessRequests;

    int ask(const KTAlert &alert) override
    {
        record(Kind::Question, alert);
        return answer ? answer(alert) : 0;
    }
    void notify(const QString &message, const QString &informativeText) override
    {
        record(Kind::Notice, {message, informativeText, {}});
    }
    void showError(const QString &message, const QString &informativeText) override
    {
        record(Kind::Error, {message, informativeText, {}});
    }
    void openFolderAccess(const QString &path) override { accessRequests << path; }

    /// The messages of everything shown of `kind`, in order.
    [[nodiscard]] QStringList messages(Kind kind) const
    {
        QStringList result;
        for (const Shown &item : shown)
            if (item.kind == kind)
                result << item.alert.message;
        return result;
    }

private:
    void record(Kind kind, const KTAlert &alert)
    {
        shown.append({kind, alert});
        if (onShow)
            onShow(alert);
    }
};
