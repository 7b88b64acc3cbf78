// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The composition root: the process's services, made in order and registered as the shared ones,
// unregistered and freed in reverse order when the application ends.

#include <memory>

namespace platform {
class UserDefaults;
class UbiquitousKeyValueStore;
}
class Settings;
class ThemeManager;
class Xattr;
class KTAliasSolver;
class KTDocumentController;
class PreferenceController;
class DesktopPrompts;

class Services
{
public:
    /// Makes and registers, in this order: the prompts core speaks to the user through, the user
    /// defaults, the settings over them (the main bundle is the platform's own), the synced
    /// key-value store, the theme library (which syncs the custom themes through it), the tag
    /// service, the folder grants, the document controller and the preferences, which seed the
    /// defaults from the bundle.
    Services();
    ~Services();
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    [[nodiscard]] DesktopPrompts &prompts() const { return *m_prompts; }
    [[nodiscard]] platform::UserDefaults &defaults() const { return *m_defaults; }
    [[nodiscard]] Settings &settings() const { return *m_settings; }
    [[nodiscard]] platform::UbiquitousKeyValueStore &syncedStore() const { return *m_syncedStore; }
    [[nodiscard]] ThemeManager &themes() const { return *m_themes; }
    [[nodiscard]] Xattr &tags() const { return *m_tags; }
    [[nodiscard]] KTAliasSolver &grants() const { return *m_grants; }
    [[nodiscard]] KTDocumentController &documents() const { return *m_documents; }
    [[nodiscard]] PreferenceController &preferences() const { return *m_preferences; }

private:
    std::unique_ptr<DesktopPrompts> m_prompts;
    std::unique_ptr<platform::UserDefaults> m_defaults;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<platform::UbiquitousKeyValueStore> m_syncedStore;
    std::unique_ptr<ThemeManager> m_themes;
    std::unique_ptr<Xattr> m_tags;
    std::unique_ptr<KTAliasSolver> m_grants;
    std::unique_ptr<KTDocumentController> m_documents;
    std::unique_ptr<PreferenceController> m_preferences;
};
