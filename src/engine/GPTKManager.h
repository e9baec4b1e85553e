#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// Imports D3DMetal from the Game Porting Toolkit disk image the user downloaded: mounts it (and the
// evaluation image inside it), finds the toolkit's library folder, copies D3DMetal into the older
// toolkit engine `GPTK-Wine`, the stash `D3DMetal-4.0` and, through the engine manager, the game
// engine, records the toolkit's version and unmounts the images again.
//
// Published state changes on the main thread only; the search and the copies run on background
// threads.
class GPTKManager : public QObject
{
    Q_OBJECT
    // An import is running.
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    // German one-line status of the import; keeps its last text after the import has ended
    // (clearing it is the caller's business).
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)

public:
    static GPTKManager& shared();

    bool isWorking() const { return m_isWorking; }
    QString statusMessage() const { return m_statusMessage; }

    // Imports D3DMetal from the disk image at this path. Throws "DMG konnte nicht eingebunden
    // werden." when the image does not mount (or hdiutil's launch error), "Im DMG wurde kein
    // D3DMetal (redist/lib/external) gefunden." when it holds no toolkit, and the error of a failed
    // copy or transplant unchanged. The outer image's detach is started at the end and finishes on
    // its own; a nested evaluation image is detached before this returns.
    QCoro::Task<> importFromDMG(QString image);

    // The imported toolkit version from the data root's "d3dmetal.version", trimmed; absent when the
    // file cannot be read. Reads nothing of the instance; any thread.
    static std::optional<QString> installedVersion();

signals:
    void isWorkingChanged();
    void statusMessageChanged();

private:
    GPTKManager() = default;

    void setWorking(bool working);
    void setStatusMessage(const QString& message);

    // Everything after the outer image has been mounted, up to the ready text.
    QCoro::Task<> importFromVolume(QString volume);

    bool m_isWorking = false;
    QString m_statusMessage;
};
