// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The services a test needs, made fresh and registered as the shared ones while the object lives,
// then unregistered (what was registered before comes back) and freed newest first. The test main
// installs user defaults, settings, the synced store and the tag service for every test in its own
// HOME; a test adds what else it asks for:
//
//     skptest::TestServices m_services;       // a fixture member
//     m_services.installThemes();              // in SetUp, or at the top of a test
//
// Each install is inline and used only where called, so a binary links only the services it makes.

#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "platform/storage/cloudcontainer.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "settings/settings.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ThemeManager;
class PreferenceController;
class Xattr;
class KTAliasSolver;

namespace skptest {

class TestServices
{
public:
    TestServices() = default;
    ~TestServices()
    {
        while (!m_undo.empty()) {
            const std::function<void()> undo = std::move(m_undo.back());
            m_undo.pop_back();
            undo();
        }
    }
    TestServices(const TestServices &) = delete;
    TestServices &operator=(const TestServices &) = delete;

    /// Standard user defaults at `path` (the test HOME's standard file when empty).
    platform::UserDefaults &installDefaults(const QString &path = {})
    {
        return keep(std::make_unique<platform::UserDefaults>(path.isEmpty() ? platform::UserDefaults::standardPath() : path),
                    &platform::UserDefaults::setStandard);
    }
    /// The settings service over the standard defaults.
    Settings &installSettings()
    {
        return keep(std::make_unique<Settings>(platform::UserDefaults::standard()), &Settings::setShared);
    }
    /// What the test main installs for every test, in the program's order: the standard defaults,
    /// the settings, the synced store and the tag service. For programs that have no test main.
    template <typename Tags = Xattr>
    void installBasics()
    {
        installDefaults();
        installSettings();
        installSyncedStore();
        installTags<Tags>();
    }
    /// The synced key-value store of the default synced folder.
    platform::UbiquitousKeyValueStore &installSyncedStore()
    {
        return keep(std::make_unique<platform::UbiquitousKeyValueStore>(platform::CloudContainer::defaultContainer(),
                                                                        platform::UbiquitousKeyValueStore::defaultLocalPath()),
                    &platform::UbiquitousKeyValueStore::setDefaultStore);
    }
    /// The theme library over the bundle's themes and the custom themes folder (or the given ones).
    template <typename Manager = ThemeManager>
    Manager &installThemes(const QString &builtInFolder = {}, const QString &customFolder = {})
    {
        return keep(std::make_unique<Manager>(builtInFolder, customFolder), &Manager::setSharedManager);
    }
    /// The tag service over the standard defaults, registered and then started, as the program does.
    template <typename Tags = Xattr>
    Tags &installTags()
    {
        Tags &tags = keep(std::make_unique<Tags>(), &Tags::setSharedXattr);
        tags.start();
        return tags;
    }
    /// The folder grants stored in the standard defaults.
    template <typename Grants = KTAliasSolver>
    Grants &installGrants()
    {
        return keep(std::make_unique<Grants>(), &Grants::setShared);
    }
    /// The preferences over the standard defaults and the main bundle, which they seed.
    template <typename Controller = PreferenceController>
    Controller &installPreferences()
    {
        return keep(std::make_unique<Controller>(platform::UserDefaults::standard(), platform::Bundle::main()),
                    &Controller::setSharedPreferenceController);
    }

private:
    // A test's own install stands in front of the test main's while it lives; when it goes, the
    // one before it is registered again.
    template <typename Service, typename Base>
    Service &keep(std::unique_ptr<Service> service, void (*registrar)(Base *))
    {
        Service &made = *service;
        Base *previous = std::exchange(installed<Base>(), &made);
        registrar(&made);
        m_undo.push_back([owned = std::shared_ptr<Service>(std::move(service)), registrar, previous]() mutable {
            installed<Base>() = previous;
            registrar(previous);
            owned.reset();
        });
        return made;
    }
    template <typename Base>
    static Base *&installed()
    {
        static Base *current = nullptr;
        return current;
    }

    std::vector<std::function<void()>> m_undo;
};

} // namespace skptest
