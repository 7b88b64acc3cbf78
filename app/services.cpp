// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services.h"

#include "app/desktopprompts.h"
#include "app/preferencepanewiring.h"
#include "app/printpanel.h"
#include "appsupport/xattr.h"
#include "core/access/ktaliassolver.h"
#include "core/controller/ktedgedocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "editor/ktnotetextview.h"
#include "editor/kttextviewwindowcontroller.h"
#include "editor/notetextconverter.h"
#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "platform/storage/cloudcontainer.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "settings/settings.h"
#include "preferences/preferencecontroller.h"
#include "themes/thememanager.h"

namespace {

/// What note creation takes from the preferences, looked up when a note is made (the preferences
/// come after the document controller, so `preferences` may still be empty).
KTEdgeCreationHooks creationHooks(const std::unique_ptr<PreferenceController> &preferences)
{
    // The hooks capture the unique_ptr itself by reference, not the controller in it. A hook that
    // runs before m_preferences is filled, or after the destructor has reset it, finds null and
    // does without the preferences.
    KTEdgeCreationHooks hooks;
    hooks.defaultTextAttributes = [&preferences] {
        platform::TextAttributes attributes;
        if (preferences) {
            // pointSizeF() is -1 for a font sized in pixels, so a 16 pixel font becomes 12 points
            // here rather than a negative size.
            if (const std::optional<QFont> font = preferences->defaultFont())
                attributes.font = platform::Font{font->family(), font->pointSizeF() > 0 ? font->pointSizeF() : 12.0};
            attributes.foregroundColor = preferences->defaultTextColor();
        }
        return attributes;
    };
    hooks.backgroundColors = [] {
        QList<platform::Color> colors;
        for (const QColor &color : KTTextViewWindowController::backgroundColors())
            colors << platform::Color::fromQColor(color);
        return colors;
    };
    // Without preferences the notice is dropped, not kept for later.
    hooks.showNotice = [&preferences](const QString &message, const QString &key) {
        if (preferences)
            preferences->showAlertWithMessgae(message, key);
    };
    return hooks;
}

} // namespace

// Later services take earlier ones by pointer or reference: the defaults go into Settings, Xattr,
// KTAliasSolver and PreferenceController, the prompts into the document controller. A new service
// must be made after whatever it takes and freed before it.
Services::Services()
{
    m_prompts = std::make_unique<DesktopPrompts>();
    UserPrompts::setShared(m_prompts.get());
    m_defaults = std::make_unique<platform::UserDefaults>(platform::UserDefaults::standardPath());
    platform::UserDefaults::setStandard(m_defaults.get());
    m_settings = std::make_unique<Settings>(*m_defaults);
    Settings::setShared(m_settings.get());
    m_syncedStore = std::make_unique<platform::UbiquitousKeyValueStore>(platform::CloudContainer::defaultContainer(),
                                                                       platform::UbiquitousKeyValueStore::defaultLocalPath());
    platform::UbiquitousKeyValueStore::setDefaultStore(m_syncedStore.get());
    m_themes = std::make_unique<ThemeManager>();
    ThemeManager::setSharedManager(m_themes.get());
    m_tags = std::make_unique<Xattr>(m_defaults.get());
    // Registered before it starts: the first check posts a notification whose observers may ask
    // for the service.
    Xattr::setSharedXattr(m_tags.get());
    m_tags->start();
    m_grants = std::make_unique<KTAliasSolver>(m_defaults.get());
    KTAliasSolver::setShared(m_grants.get());
    m_documents = std::make_unique<KTEdgeDocumentController>(KTDocumentControllerOptions{.prompts = m_prompts.get()},
                                                             creationHooks(m_preferences));
    platform::DocumentController::setSharedDocumentController(m_documents.get());
    KTPrintOperation::setPrintPanel(&runPrintPanel);
    m_preferences = std::make_unique<PreferenceController>(*m_defaults, platform::Bundle::main());
    PreferenceController::setSharedPreferenceController(m_preferences.get());
    // A grant of the tag list takes effect in the tag service made here.
    m_preferences->setTagsInitializer([tags = m_tags.get()] { tags->initializeTags(); });
    connectPreferencePanes(*m_preferences, *m_documents);
    // What the note editor gives text it inserts without formatting of its own.
    PreferenceController *preferences = m_preferences.get();
    Settings *settings = m_settings.get();
    // These lambdas hold raw pointers to the preferences and the settings, so the destructor
    // empties the struct before it frees either.
    NoteTextDefaults::shared() = {
        .defaultFont = [preferences] { return preferences->defaultFont(); },
        .defaultTextColor = [preferences]() -> std::optional<QColor> {
            const auto color = preferences->defaultTextColor();
            return color ? std::optional<QColor>(color->toQColor()) : std::nullopt;
        },
        .forcePlainText = [settings] { return settings->forcePlainText(); },
    };
    // The note colours set on another machine come through the synced store first.
    platform::UbiquitousKeyValueStore *store = m_syncedStore.get();
    KTTextViewWindowController::setKeyValueStoreLookup([store](const QString &key) { return store->objectForKey(key); });
}

// Each shared pointer is cleared before its object is freed, so code that runs during a later step
// finds null instead of a dangling pointer.
Services::~Services()
{
    // The lookup and the text defaults go first, because their lambdas point at the synced store,
    // the preferences and the settings, which are freed further down.
    KTTextViewWindowController::setKeyValueStoreLookup({});
    NoteTextDefaults::shared() = {};
    PreferenceController::setSharedPreferenceController(nullptr);
    // The preferences go before the documents and the tag service, since their callbacks hold raw
    // pointers to both. The creation hooks of the document controller find m_preferences empty
    // from here on.
    m_preferences.reset();
    KTPrintOperation::setPrintPanel({});
    platform::DocumentController::setSharedDocumentController(nullptr);
    m_documents.reset();
    KTAliasSolver::setShared(nullptr);
    m_grants.reset();
    Xattr::setSharedXattr(nullptr);
    m_tags.reset();
    ThemeManager::setSharedManager(nullptr);
    m_themes.reset();
    platform::UbiquitousKeyValueStore::setDefaultStore(nullptr);
    m_syncedStore.reset();
    Settings::setShared(nullptr);
    m_settings.reset();
    platform::UserDefaults::setStandard(nullptr);
    // The settings, the tag service, the grants and the preferences were all given the defaults,
    // so these can go only after them.
    m_defaults.reset();
    UserPrompts::setShared(nullptr);
    m_prompts.reset();
}
