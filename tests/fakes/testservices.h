// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The services a test needs, made fresh and registered as the shared ones while the object lives,
// then unregistered and freed newest first. The test main installs user defaults, settings and the
// synced store for every test in its own HOME; a test adds what else it asks for:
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
    /// The preferences over the standard defaults and the main bundle, which they seed.
    template <typename Controller = PreferenceController>
    Controller &installPreferences()
    {
        return keep(std::make_unique<Controller>(platform::UserDefaults::standard(), platform::Bundle::main()),
                    &Controller::setSharedPreferenceController);
    }

private:
    template <typename Service, typename Registrar>
    Service &keep(std::unique_ptr<Service> service, Registrar registrar)
    {
        Service &made = *service;
        registrar(&made);
        m_undo.push_back([owned = std::shared_ptr<Service>(std::move(service)), registrar]() mutable {
            registrar(nullptr);
            owned.reset();
        });
        return made;
    }

    std::vector<std::function<void()>> m_undo;
};

} // namespace skptest
