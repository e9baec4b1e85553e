#pragma once

#include <QString>
#include <QUrl>

// The desktop around the app: opening addresses, showing a file in the file manager, the
// clipboard. Models and screens go through shared(); tests install a recording double.
class Workspace
{
public:
    virtual ~Workspace() = default;

    virtual void openUrl(const QUrl& url) = 0;
    virtual void revealFile(const QString& path) = 0;
    virtual void copyToClipboard(const QString& text) = 0;

    static Workspace& shared();
    // Installs a replacement (not owned); nullptr returns to the desktop's own.
    static void setForTesting(Workspace* workspace);
};
