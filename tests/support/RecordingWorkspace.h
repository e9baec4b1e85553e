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

    void openUrl(const QUrl& url) override { openedUrls.append(url); }
    void revealFile(const QString& path) override { revealedFiles.append(path); }
    void copyToClipboard(const QString& text) override { clipboard.append(text); }
    void openSoundSettings() override { ++soundSettingsOpened; }

    QList<QUrl> openedUrls;
    QStringList revealedFiles;
    QStringList clipboard;
    int soundSettingsOpened = 0;
};

} // namespace TestSupport
