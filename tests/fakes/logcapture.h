// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace skptest {

/// Collects the log messages written while it lives (and keeps them off stderr).
class LogCapture
{
public:
    // The pointer is set before the handler goes in, so a message logged straight afterwards finds
    // its target. The handler that was replaced is kept for the destructor.
    LogCapture() { s_active = this; m_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture()
    {
        // Capturing ends by handing messages back to the handler saved at construction.
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    [[nodiscard]] const QStringList &messages() const { return m_messages; }
    [[nodiscard]] bool contains(const QString &part) const
    {
        for (const QString &m : m_messages)
            if (m.contains(part))
                return true;
        return false;
    }

private:
    // Qt takes a plain function pointer here, so the handler is static and reaches the object
    // through s_active. Severity and context are dropped.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_active)
            s_active->m_messages << text;
    }

    static inline LogCapture *s_active = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

} // namespace skptest
