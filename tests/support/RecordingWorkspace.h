#pragma once

#include "platform/Workspace.h"

#include <QStringList>
#include <QUrl>

namespace TestSupport {

// Stands in for the desktop: remembers what the app asked of it. Installs itself while it lives.
class RecordingWorkspace final : public Workspace
{
public:
    RecordingWorkspace() { Workspace::setForTesting(this); }
    ~RecordingWorkspace() override { Workspace::setForTesting(nullptr); }

    bool openUrl(const QUrl& url) override
    {
        openedUrls.append(url);
        return opens;
    }
    bool revealFile(const QString& path) override
    {
        revealedFiles.append(path);
        return opens;
    }
    void copyToClipboard(const QString& text) override { clipboard.append(text); }
    void openSoundSettings() override { ++soundSettingsOpened; }

    QList<QUrl> openedUrls;
    QStringList revealedFiles;
    QStringList clipboard;
    int soundSettingsOpened = 0;
    // False: a desktop where nothing can open addresses or folders.
    bool opens = true;
};

} // namespace TestSupport
