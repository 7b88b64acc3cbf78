// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/globalshortcuts.h"

#include "platform/base/log.h"
#include "platform/display/windowsystem.h"
#include "platform/input/globalshortcuts_xcb_p.h"

namespace platform {

namespace {

// Chooses the shortcut backend for the platform and supplies the one that needs no X server. That
// backend keeps granted combinations in one list and refused ones in another: grab() consults
// both, and press() emits activated() only for a combination already granted.
class RecordingShortcuts final : public GlobalShortcuts
{
public:
    using GlobalShortcuts::GlobalShortcuts;

    bool grab(const Shortcut &shortcut) override
    {
        // Tested before the refusals, so marking a combination as held elsewhere leaves an
        // existing grab of it in place.
        if (m_grabs.contains(shortcut))
            return true;
        if (m_heldElsewhere.contains(shortcut) || !keysymForKeyCode(shortcut.keyCode)) {
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("the shortcut %1 is held by another program").arg(shortcut.displayText());
            return false;
        }
        m_grabs.append(shortcut);
        return true;
    }
    // The held-elsewhere marks stay, so a marked combination still cannot be grabbed afterwards.
    void ungrabAll() override { m_grabs.clear(); }
    [[nodiscard]] QList<Shortcut> grabs() const override { return m_grabs; }
    void setHeldElsewhere(const Shortcut &shortcut) override { m_heldElsewhere.append(shortcut); }
    void press(const Shortcut &shortcut) override
    {
        if (m_grabs.contains(shortcut))
            Q_EMIT activated(shortcut);
    }

private:
    QList<Shortcut> m_grabs;
    QList<Shortcut> m_heldElsewhere;
};

} // namespace

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::create(QObject *parent)
{
    // The X backend needs the server connection, hence the capability test first.
    if (WindowSystem::hasCapability(WindowSystem::Capability::GlobalShortcuts))
        return createXcbGlobalShortcuts(parent);
    return createRecording(parent);
}

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::createRecording(QObject *parent)
{
    return std::make_unique<RecordingShortcuts>(parent);
}

} // namespace platform
