// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A folder item on a temporary folder: the document with its model, the folder, and helpers to
// fill it with files of known dates, plus a recorder of the alerts a level shows.

#include "core/documents/ktdocument.h"
#include "core/model/datamodel.h"
#include "folderpopup/levels/skpviewcontroller.h"
#include "settings/settings.h"
#include "tests/fakes/testservices.h"
#include "themes/thememanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class FolderItemTest : public ::testing::Test
{
protected:
    // First, so the services outlive what the test made from them.
    skptest::TestServices m_services;
    void SetUp() override
    {
        m_services.installThemes();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
        SKPViewController::setAlertHandler([this](const QString &message) { alerts << message; });
        // The levels run without their grid here; the grid's own tests are beside these.
        SKPViewController::setCollectionFactory([](SKPViewController &) { return std::unique_ptr<SKPLevelCollection>(); });
        // Thumbnails come back at once and empty: the desktop's icon is used.
        SKPIconLoader::setThumbnailMakerForTesting([](const QString &, QSize) { return std::optional<QImage>(); });
    }
    void TearDown() override
    {
        SKPViewController::setAlertHandler({});
        SKPViewController::setCollectionFactory({});
        SKPViewController::setEventLatencyForTesting(0);
        SKPIconLoader::setThumbnailMakerForTesting({});
        SKPIconLoader::iconLoadingQueue().waitForDone();
        QCoreApplication::processEvents();
        m_document.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QString folder() const { return m_dir.path() + QStringLiteral("/Shown"); }
    [[nodiscard]] QString path(const QString &name) const { return folder() + u'/' + name; }

    /// A file in the folder, modified `minutesAgo` minutes ago.
    void makeFile(const QString &name, int minutesAgo = 0, const QByteArray &bytes = "x")
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(name);
        file.write(bytes);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime);
    }

    /// The folder item's document, showing `shown` (the test folder by default).
    KTDocument &document(const QString &shown = {})
    {
        m_document = std::make_unique<KTDocument>();
        m_document->setFileType(FolderDocumentType);
        m_document->setFileURL(QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/Item.ktskp")));
        std::unique_ptr<DataModel> model = DataModel::defaultModelForType(FolderDocumentType);
        model->setFolderURL(QUrl::fromLocalFile(shown.isEmpty() ? folder() : shown));
        m_document->setModel(std::move(model));
        return *m_document;
    }
    DataModel &model() { return *m_document->model(); }

    /// The level's entries once its listing has ended.
    static const SKPItemEntries &listedImages(const SKPViewController &level)
    {
        waitFor([&level] { return !level.isListing(); });
        return level.images();
    }

    static QStringList names(const SKPViewController &level)
    {
        QStringList list;
        for (const SKPItemEntryPtr &entry : listedImages(level))
            list << entry->name;
        return list;
    }

    static void setRevealInFinder(bool on) { Settings::shared().setBool(QStringLiteral("KTIncludeRevealInFinder"), on); }

    /// Runs the event loop until `done` holds or `ms` pass.
    static bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms)
            QTest::qWait(20);
        return done();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<KTDocument> m_document;
    QStringList alerts;
};
