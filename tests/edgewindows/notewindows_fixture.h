// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A theme with a different size and overhang on every edge (so that swapped edges show), models
// on a chosen edge, and virtual time.

#include "core/model/datamodel.h"
#include "edgewindows/edgewindowpreferences.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/base/clock.h"
#include "platform/windows/windowbackend.h"
#include "themes/theme.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace skptest {

class EdgeTheme : public Theme
{
public:
    EdgeTheme()
        : Theme(1.0)
    {
    }
    std::array<platform::Size, 4> sizes{{{60, 30}, {50, 26}, {28, 56}, {32, 64}}};
    std::array<double, 4> descenders{6, 5, 3, 4};

    std::unique_ptr<Theme> copy() const override
    {
        auto c = std::make_unique<EdgeTheme>();
        c->sizes = sizes;
        c->descenders = descenders;
        return c;
    }
    platform::Size sizeForAnchor(KTAnchor anchor) override { return anchor < 4 ? sizes[anchor] : platform::Size{}; }
    double descenderFor(KTAnchor anchor) const override { return anchor < 4 ? descenders[anchor] : 0.0; }
    /// An ellipse in the rectangle: its corners stay clear.
    void drawForAnchor(KTAnchor, const platform::Rect &rect, platform::GraphicsContext &context) override
    {
        context.setFillColor(platform::Color::deviceRGB(0.9, 0.9, 0.8, 1));
        context.fillEllipseInRect(rect);
    }
};

/// A model of `type` on `anchor` (middle of the edge), content 300 by 200.
inline std::unique_ptr<DataModel> modelOnEdge(KTAnchor anchor, const QString &type = RTFDocumentType,
                                              const EdgeTheme &theme = EdgeTheme())
{
    auto model = std::make_unique<DataModel>();
    model->setFileType(type);
    model->setTheme(&theme);
    model->setWindowSize({300, 200});
    switch (anchor) {
    case KTAnchorBottom: model->setLocation({0.5, 0}); break;
    case KTAnchorTop: model->setLocation({0.5, 1}); break;
    case KTAnchorLeft: model->setLocation({0, 0.5}); break;
    case KTAnchorRight: model->setLocation({1, 0.5}); break;
    default: model->setLocation({0.5, 0.5}); break;
    }
    return model;
}

/// Virtual time, the recording window backend and known transparencies for one test.
class NoteWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Clock::setCurrent(&clock);
        recorder = platform::recordingWindowBackend();
        ASSERT_NE(recorder, nullptr);
        recorder->reset();
        auto &prefs = KTEdgeWindowPreferences::shared();
        prefs.transparency = [](bool collapsed) { return collapsed ? 0.6 : 0.8; };
        prefs.windowLevelForAnchor = [](KTAnchor) { return 20 - 2; };
    }
    void TearDown() override
    {
        KTEdgeWindowPreferences::shared() = {};
        platform::Clock::setCurrent(nullptr);
    }
    platform::VirtualClock clock;
    platform::RecordingWindowBackend *recorder = nullptr;
};

} // namespace skptest
