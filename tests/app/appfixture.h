// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An edge document controller in the test's home whose documents get recording window controllers.

#include "core/controller/ktedgedocumentcontroller.h"
#include "platform/storage/cloudcontainer.h"
#include "tests/core/controller/recordingwindowcontroller.h"
#include "tests/core/recordingprompts.h"
#include "tests/fakes/testservices.h"
#include "themes/thememanager.h"

#include <QDir>

#include <gtest/gtest.h>

namespace skptest {

class AppTest : public testing::Test
{
protected:
    // First, so the services outlive what the test made from them.
    skptest::TestServices m_services;
    void SetUp() override
    {
        m_services.installThemes();
        RecordingWindowController::install();
        KTDocumentControllerOptions options;
        options.cloudContainer = &m_cloud;
        options.prompts = &m_prompts;
        m_documents = std::make_unique<KTEdgeDocumentController>(std::move(options));
        m_documents->init();
    }
    void TearDown() override
    {
        m_documents.reset();
        KTDocument::setWindowControllerFactory({});
    }

    KTDocument *addNote() { return m_documents->edgeClickedOn(KTAnchorBottom, {}, nullptr); }
    KTDocument *addFolderItem(const QString &name)
    {
        const QString path = QDir::home().filePath(name);
        QDir().mkpath(path);
        return m_documents->edgeClickedOn(KTAnchorBottom, QStringList{path}, nullptr);
    }

    platform::CloudContainer m_cloud;
    RecordingPrompts m_prompts;
    std::unique_ptr<KTEdgeDocumentController> m_documents;
};

} // namespace skptest
