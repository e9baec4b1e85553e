/*
 * Carries out desktop actions through Qt, the session bus and separately started programs. Callers
 * get the object from shared(), which returns the test double while one is installed and otherwise
 * a single object that lives as long as the program.
 */
#include "platform/Workspace.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {

class DesktopWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    bool revealFile(const QString& path) override
    {
        // File managers that speak the FileManager1 interface select the file in its folder;
        // elsewhere the folder is opened.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems expects a list of URIs followed by a startup id, so the path travels as a file
        // URI in a list of one.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // Blocks the caller for at most 2 seconds. A missing service or a time-out comes back as
        // an error message and leads to the fallback below.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }

    void copyToClipboard(const QString& text) override
    {
        if (auto* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }

    void openSoundSettings() override
    {
        // Desktops name no common address for their settings pages; each settings program is told
        // the page it should open.
        static const QList<std::pair<QString, QStringList>> programs {
            {QStringLiteral("gnome-control-center"), {QStringLiteral("sound")}},
            {QStringLiteral("systemsettings"), {QStringLiteral("kcm_pulseaudio")}},
            {QStringLiteral("pavucontrol"), {}},
        };
        // The list is in order of preference. A program that is installed but does not start lets
        // the next one try.
        for (const auto& [name, arguments] : programs) {
            const QString program = QStandardPaths::findExecutable(name);
            if (!program.isEmpty() && QProcess::startDetached(program, arguments))
                return;
        }
    }
};

// Not owned: a double has to stay alive until it is replaced or removed.
Workspace* g_override = nullptr;

} // namespace

Workspace& Workspace::shared()
{
    static DesktopWorkspace desktop;
    return g_override ? *g_override : desktop;
}

void Workspace::setForTesting(Workspace* workspace)
{
    g_override = workspace;
}
