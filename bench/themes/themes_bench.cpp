// SPDX-License-Identifier: GPL-3.0-or-later
// Loading every built-in character for all edges, and drawing tabs.

#include "themes/notetheme.h"
#include "themes/thememanager.h"
#include "themes/themepictures.h"
#include "edgewindows/base/brinkersextension.h"
#include "themes/titletheme.h"
#include "tests/fakes/testservices.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

QStringList allCharacters()
{
    QStringList ids;
    for (CharacterThemeEntry *c : ThemeManager::sharedManager().collections())
        for (const KTThemeCharacter &character : c->characters())
            ids.append(character.value(QStringLiteral("ID")).toString());
    return ids;
}

// Every built-in character loaded (SVG rendered afresh) and its four tab bitmaps made.
void BM_LoadAllCharactersAllEdges(benchmark::State &state)
{
    BrinkersExtension::setMaximumScaleFactorOverride(double(state.range(0)));
    const QStringList ids = allCharacters();
    for (auto _ : state) {
        for (const QString &id : ids) {
            NoteTheme theme(1.0);
            theme.setIdentifier(id);
            for (KTAnchor a = 0; a < 4; ++a)
                benchmark::DoNotOptimize(theme.headerImageForAnchor(a));
        }
    }
    state.counters["characters"] = double(ids.size());
    state.counters["characters_per_s"] = benchmark::Counter(double(ids.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadAllCharactersAllEdges)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// 1,000 tab bitmaps: character tabs from a fresh copy each time (the cached bitmap is per theme),
// and drawn title tabs, which render on every call.
void BM_Draw1000Tabs(benchmark::State &state)
{
    BrinkersExtension::setMaximumScaleFactorOverride(1.0);
    const QStringList ids = allCharacters();
    ThemeManager &library = ThemeManager::sharedManager();
    for (const QString &id : ids)
        (void)library.themeForKey(id);
    const int kind = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const KTAnchor anchor = i % 4;
            std::unique_ptr<Theme> theme;
            if (kind == 0)
                theme = library.themeForKey(ids.at(i % ids.size()))->copy();
            else
                theme = library.themeForKey(kind == 1 ? QStringLiteral("TAB1") : QStringLiteral("ktskp"))->copy();
            theme->setTitle(QStringLiteral("Note %1").arg(i));
            benchmark::DoNotOptimize(theme->createScaledImageForAnchor(anchor, 0));
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Draw1000Tabs)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"kind(0 character,1 TAB1,2 folder title)"})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    skptest::TestServices services;
    services.installDefaults();
    services.installSettings();
    services.installThemes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
