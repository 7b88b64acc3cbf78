// SPDX-License-Identifier: GPL-3.0-or-later
// Loading every built-in character for all edges, and drawing tabs.

#include "appsupport/xattr.h"
#include "themes/notetheme.h"
#include "themes/tabpicturecache.h"
#include "themes/thememanager.h"
#include "themes/themepictures.h"
#include "edges/brinkersextension.h"
#include "themes/titletheme.h"
#include "tests/fakes/testservices.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <set>
#include <vector>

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

// 1,000 tab bitmaps: pictured character tabs from a fresh copy each time (tabs that look alike share one
// bitmap), the same with nothing shared (every tab draws its own, as each once did), and drawn
// title tabs, which render on every call. "KiB_per_tab" is the bitmap memory the 1,000 tabs hold.
void BM_Draw1000Tabs(benchmark::State &state)
{
    BrinkersExtension::setMaximumScaleFactorOverride(1.0);
    const QStringList ids = allCharacters();
    ThemeManager &library = ThemeManager::sharedManager();
    for (const QString &id : ids)
        (void)library.themeForKey(id);
    const int kind = int(state.range(0));
    QStringList pictured;
    for (const QString &id : ids)
        if (id != QLatin1String("TAB1") && id != QLatin1String("TAB2"))
            pictured.append(id);
    std::vector<QImage> held;
    for (auto _ : state) {
        held.clear();
        for (int i = 0; i < 1000; ++i) {
            const KTAnchor anchor = i % 4;
            std::unique_ptr<Theme> theme;
            if (kind == 0 || kind == 3)
                theme = library.themeForKey(pictured.at(i % pictured.size()))->copy();
            else
                theme = library.themeForKey(kind == 1 ? QStringLiteral("TAB1") : QStringLiteral("ktskp"))->copy();
            theme->setTitle(QStringLiteral("Note %1").arg(i));
            if (kind == 3)
                TabPictureCache::clear();
            held.push_back(theme->createScaledImageForAnchor(anchor, 0));
        }
    }
    std::set<const uchar *> distinct;
    double bytes = 0;
    for (const QImage &image : held)
        if (distinct.insert(image.constBits()).second)
            bytes += double(image.sizeInBytes());
    state.counters["KiB_per_tab"] = bytes / 1024 / 1000;
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Draw1000Tabs)
    ->Arg(0)
    ->Arg(3)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"kind(0 character,3 character unshared,1 TAB1,2 folder title)"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    skptest::TestServices services;
    services.installBasics();
    services.installThemes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
