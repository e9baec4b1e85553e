#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

class HttpTransport;

// The network library (quillfern_network, see HttpTransport.h), loaded once, on a worker thread,
// after the window's pending pictures (AfterPictures): loading a library holds the process's
// loader lock, and every thread the window starts meanwhile would wait for the whole load. Its TLS
// back end is loaded in the same step. Main thread.
namespace NetworkLibrary {

// Starts the loading (once) and tells when it is over, loaded or not.
QFuture<void> preparation();

// Once preparation() has finished: the transport, or null when the library could not be loaded.
HttpTransport* transport();

// Why the library could not be loaded, as a German sentence; empty while nothing failed.
QString failure();

// Certificates (PEM) trusted besides the system's authorities, now or once the library is loaded;
// an empty list removes them. For the tests' own certificate authority.
void setExtraCaCertificates(const QList<QByteArray>& pem);

// Tests: the library file to load instead of the build's; before the first preparation().
void setPathForTesting(const QString& path);

} // namespace NetworkLibrary
