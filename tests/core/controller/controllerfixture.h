// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A documents folder in the test's home with a controller on it: short latencies, alerts recorded,
// the application's activity and the synced folder under the test's control.

#include "appsupport/applicationfolders.h"
#include "core/controller/ktdocumentcontroller.h"
#include "platform/storage/cloudcontainer.h"
#include "tests/core/recordingprompts.h"
#include "tests/fakes/testservices.h"
#include "tests/support/test_env.h"
#include "themes/thememanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace skptest {

inline QByteArray noteRTF(const QString &text)
{
    return "{\\rtf1\\ansi\\ansicpg1252 " + text.toLatin1() + "}";
}

class ControllerTest : public testing::Test
{
protected:
    static constexpr double kLatency = 0.1;
    static constexpr int kVersioningMs = 150;

    // First, so the services outlive what the test made from them.
    TestServices m_services;

    void SetUp() override
    {
        m_services.installThemes();
        m_docs = defaultDocumentsFolderPath();
        QDir().mkpath(m_docs);
    }

    [[nodiscard]] QString docs(const QString &name = {}) const { return name.isEmpty() ? m_docs : m_docs + u'/' + name; }
    void writeNote(const QString &name, const QString &text) const { writeFile(docs(name), noteRTF(text)); }

    KTDocumentController &start()
    {
        KTDocumentControllerOptions options;
        options.eventStreamLatency = kLatency;
        options.versioningInterval = kVersioningMs;
        options.isApplicationActive = [this] { return m_active; };
        options.cloudContainer = &m_cloud;
        options.prompts = &m_prompts;
        // Questions and notices alike take the next answer, in the order they show.
        m_prompts.onShow = [this](const KTAlert &alert) {
            if (m_onAlert)
                m_onAlert(alert);
            m_alerts << alert.message;
            m_informativeTexts << alert.informativeText;
            m_answer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        };
        m_prompts.answer = [this](const KTAlert &alert) {
            // The button the test chose for this alert, by its title; the default one otherwise.
            return int(std::max<qsizetype>(0, alert.buttons.indexOf(m_answer)));
        };
        m_controller = std::make_unique<KTDocumentController>(std::move(options));
        m_controller->init();
        return *m_controller;
    }

    [[nodiscard]] KTDocument *note(const QString &name) const
    {
        for (KTDocument *document : m_controller->ktDocuments())
            if (QFileInfo(document->fileURL().toLocalFile()).fileName() == name)
                return document;
        return nullptr;
    }
    [[nodiscard]] QStringList openNames() const
    {
        QStringList names;
        for (KTDocument *document : m_controller->ktDocuments())
            names << QFileInfo(document->fileURL().toLocalFile()).fileName();
        names.sort();
        return names;
    }
    [[nodiscard]] static QString textOf(const KTDocument *document)
    {
        return document && document->model() && document->model()->attributedString()
                   ? document->model()->attributedString()->string()
                   : QString();
    }
    /// Marks a note as edited with `text` that is not on disk.
    static void type(KTDocument *document, const QString &text)
    {
        document->model()->setAttributedString(platform::AttributedString(text));
        document->model()->setDirty(true);
    }
    /// Waits long enough for a rescan that was due to have run.
    static void waitPastLatency(double factor = 5)
    {
        QElapsedTimer clock;
        clock.start();
        (void)QTest::qWaitFor([&] { return clock.elapsed() > kLatency * 1000 * factor; });
    }

    QString m_docs;
    bool m_active = true;
    QStringList m_alerts;
    QStringList m_informativeTexts;
    /// Button titles that answer the next alerts, in order.
    QStringList m_answers;
    QString m_answer;
    /// Runs as each alert shows, before it is answered.
    std::function<void(const KTAlert &)> m_onAlert;
    platform::CloudContainer m_cloud;
    RecordingPrompts m_prompts;
    std::unique_ptr<KTDocumentController> m_controller;
};

} // namespace skptest
