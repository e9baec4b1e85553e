#pragma once

// The ground the window benchmarks stand on: a home in which set-up is finished (legal texts
// accepted, artwork allowed, both engines and the program prefix present, Steam installed in the
// play prefix) and the play prefix's Steam library holds `games` installed games, each with its
// manifest and one executable. The HOME and XDG variables must already point at an empty folder.

#include "engine/EngineManager.h"
#include "platform/Defaults.h"
#include "prefix/BottleManager.h"
#include "remote/Consent.h"
#include "steam/SteamApp.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace BenchWindowWorld {

inline void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    BenchSupport::touch(path, contents);
}

// Names that sort like a real library: mixed words, so the initials and hues differ per tile.
inline QString gameName(int i)
{
    static const char* first[] = {"Night", "Star", "Iron", "Hollow", "Crimson", "Silent", "Last", "Deep"};
    static const char* second[] = {"Harbor", "Fall", "Tide", "Forge", "Lantern", "Echo", "Signal", "Grove"};
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(first[i % 8]), QLatin1String(second[(i / 8) % 8])).arg(i);
}

inline void prepare(int games)
{
    Consent::shared().acceptLegal();
    Consent::shared().setGameArtworkEnabled(true);
    for (const QString& wine : {EngineManager::stagingWine(), EngineManager::wineCXWine()}) {
        writeFile(wine, "#!/bin/sh\n");
        QFile::setPermissions(wine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    writeFile(BottleManager::programHost() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    writeFile(SteamApp::steamExe(), "MZ");
    const QString library = SteamApp::steamApps();
    for (int i = 0; i < games; ++i) {
        const QByteArray appID = QByteArray::number(100000 + i * 10);
        const QByteArray name = gameName(i).toUtf8();
        writeFile(library + QStringLiteral("/appmanifest_") + QString::fromLatin1(appID) + QStringLiteral(".acf"),
            "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appID + "\"\n\t\"name\"\t\t\"" + name + "\"\n\t\"installdir\"\t\t\""
                + name + "\"\n}\n");
        writeFile(library + QStringLiteral("/common/") + QString::fromUtf8(name) + QStringLiteral("/game.exe"),
            QByteArray("MZ") + QByteArray(1022, '\0'));
    }
    EngineManager::shared().refreshStatus();
    // Settings may be written at the end of the event loop's turn.
    QCoreApplication::processEvents();
}

// A network that takes connections and never says a word: what a captive or dead uplink looks
// like to the app. Every request to it runs into its own time limit.
class SilentNetwork
{
public:
    bool listen()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                m_held.emplace_back(socket);
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_held;
};

// A port on which nothing listens: every connection is refused at once, as on a machine without
// network.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace BenchWindowWorld
