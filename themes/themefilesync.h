// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the sync of the custom themes folder is told when the user changes a bundle in it.

#include <QString>

class ThemeFileSync
{
public:
    virtual ~ThemeFileSync() = default;
    /// A bundle was copied into the folder.
    virtual void addFileToRemote(const QString &path) = 0;
    /// A bundle of the folder was renamed.
    virtual void renameFile(const QString &from, const QString &to) = 0;
    /// A bundle of the folder went to the Trash.
    virtual void localFileDeleted(const QString &path) = 0;
};
