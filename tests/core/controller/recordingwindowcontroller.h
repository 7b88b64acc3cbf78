// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window controller that records the commands a document passes on, and folds or unfolds the
// model as the real one does; the factory gives every opened document one.

#include "core/documents/ktdocument.h"

#include <QStringList>

namespace skptest {

class RecordingWindowController : public KTTextViewWindowControllerBase
{
public:
    using KTTextViewWindowControllerBase::KTTextViewWindowControllerBase;
    QStringList calls;
    void expand() override { fold(QStringLiteral("expand"), true); }
    void collapeWithRefreshing() override { fold(QStringLiteral("collapse"), false); }
    void hide() override { calls << QStringLiteral("hide"); }
    void unhide() override { calls << QStringLiteral("unhide"); }
    void scaleChanged() override { calls << QStringLiteral("scaleChanged"); }
    void updateHeaderWindow() override { calls << QStringLiteral("updateHeaderWindow"); }
    [[nodiscard]] bool hasTextView() const override { return false; }
    [[nodiscard]] bool isTextViewInWindow() const override { return false; }
    [[nodiscard]] platform::AttributedString textViewText() const override { return {}; }
    void setTextViewText(const platform::AttributedString &) override {}
    void setBackgroundColor(const std::optional<platform::Color> &) override {}

    /// The recorder of an opened document; null without one.
    [[nodiscard]] static RecordingWindowController *of(KTDocument *document)
    {
        return document ? dynamic_cast<RecordingWindowController *>(document->windowController()) : nullptr;
    }
    /// Makes every document opened from now on get a recorder.
    static void install()
    {
        KTDocument::setWindowControllerFactory([](KTDocument &document) -> std::unique_ptr<KTWindowController> {
            return std::make_unique<RecordingWindowController>(&document);
        });
    }

private:
    void fold(const QString &call, bool expanded)
    {
        calls << call;
        if (document() && document()->model())
            document()->model()->setExpanded(expanded);
    }
};

} // namespace skptest
