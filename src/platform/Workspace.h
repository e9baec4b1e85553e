#pragma once

#include <QString>
#include <QUrl>

// The desktop around the app: opening addresses, showing a file in the file manager, the
// clipboard, the sound settings. Models and screens go through shared(); tests install a recording
// double.
class Workspace
{
public:
    virtual ~Workspace() = default;

    // Both return false when nothing on this desktop could be asked to open it (no file manager
    // on the session bus and no opener of addresses); true says only that one was asked.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool revealFile(const QString& path) = 0;
    virtual void copyToClipboard(const QString& text) = 0;
    // Opens the sound page of the desktop's settings (GNOME's or KDE's), else the PulseAudio volume
    // control; nothing happens on a desktop that has none of them.
    virtual void openSoundSettings() = 0;

    static Workspace& shared();
    // Installs a replacement (not owned); nullptr returns to the desktop's own.
    static void setForTesting(Workspace* workspace);
};
