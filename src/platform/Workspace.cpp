#include "platform/Workspace.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

class DesktopWorkspace final : public Workspace
{
public:
    void openUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }

    void revealFile(const QString& path) override
    {
        // File managers that speak the FileManager1 interface select the file in its folder;
        // elsewhere the folder is opened.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }

    void copyToClipboard(const QString& text) override
    {
        if (auto* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }
};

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
