/*
 * Finds the default sound output by running pactl twice: first for the name of the default sink,
 * then for the JSON list of sinks, in which parse() looks that name up. query() creates one
 * Question per run and hands its future to callers that arrive while it is running. A Question
 * ends in finish(), reached by an answer, a failed process or the deadline, and then deletes
 * itself. The process-wide State keeps the running future and the last answer without a lock, so
 * all calls belong on one thread.
 */
#include "platform/SoundOutput.h"

#include "platform/SystemTools.h"
#include "platform/Timing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace SoundOutput {

namespace {

// One question to the sound server: the default output's name, then the list of outputs.
class Question : public QObject
{
public:
    explicit Question(double limitSeconds)
    {
        m_promise.start();
        // One deadline covers both commands: with a cut-off of 3 seconds, a first command that
        // takes 2 leaves the second 1.
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        // A safety cut-off for a server that does not answer, not a wait of the app's own.
        m_deadline.start(Timing::cutOff(limitSeconds));
    }

    QFuture<std::optional<Device>> future() { return m_promise.future(); }

    void start()
    {
        ask({QStringLiteral("get-default-sink")}, [this](const QByteArray& defaultSink) {
            m_defaultSink = defaultSink;
            ask({QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sinks")},
                [this](const QByteArray& listing) { finish(parse(m_defaultSink, listing)); });
        });
    }

    std::function<void(const std::optional<Device>&)> onFinished;

private:
    void ask(const QStringList& arguments, std::function<void(const QByteArray&)> next)
    {
        auto* process = new QProcess(this);
        m_process = process;
        process->setProgram(SystemTools::path(QStringLiteral("pactl")));
        process->setArguments(arguments);
        // What the tool says on failure is of no use here; only its answer is read.
        process->setStandardErrorFile(QProcess::nullDevice());
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // A process that fails to start emits no finished signal, so the question has to end
            // here. A crash does emit finished and is handled there through the exit status.
            if (error == QProcess::FailedToStart)
                finish(std::nullopt);
        });
        connect(process, &QProcess::finished, this,
            [this, process, next = std::move(next)](int exitCode, QProcess::ExitStatus status) {
                // A process can still exit after the deadline has ended the question; without this
                // check its output would start the second command.
                if (m_done)
                    return;
                if (status != QProcess::NormalExit || exitCode != 0) {
                    finish(std::nullopt);
                    return;
                }
                next(process->readAllStandardOutput());
            });
        process->start();
    }

    void finish(const std::optional<Device>& device)
    {
        if (m_done)
            return;
        m_done = true;
        m_deadline.stop();
        // This applies when the deadline expires in the middle of a command. When the process's
        // own finished signal led here, it has already stopped.
        if (m_process && m_process->state() != QProcess::NotRunning)
            m_process->kill();
        // Runs before the promise is fulfilled, so code reacting to the future already sees the
        // new lastAnswer(), and a query() it makes starts a fresh question instead of getting this
        // finished future.
        if (onFinished)
            onFinished(device);
        m_promise.addResult(device);
        m_promise.finish();
        // Deletion waits for the event loop because finish() can be running inside a signal of the
        // timer or process this object owns.
        deleteLater();
    }

    QPromise<std::optional<Device>> m_promise;
    QTimer m_deadline;
    QPointer<QProcess> m_process;
    QByteArray m_defaultSink;
    bool m_done = false;
};

struct State {
    std::optional<QFuture<std::optional<Device>>> running;
    std::optional<Device> last;
    // Tells runs apart. If run 1 is still going when a reset makes this 2 and a new query makes it
    // 3, the end of run 1 finds 1 != 3 and leaves the newer future in place.
    quint64 generation = 0;
};

State& state()
{
    static State s;
    return s;
}

QString unknownDevice()
{
    return QStringLiteral("Unbekanntes Gerät");
}

} // namespace

std::optional<Device> parse(const QByteArray& defaultSink, const QByteArray& sinkListing)
{
    const QString name = QString::fromUtf8(defaultSink).trimmed();
    // The tool prints "(null)" when the server has no default output.
    if (name.isEmpty() || name == QLatin1String("(null)"))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(sinkListing, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    for (const QJsonValue& entry : document.array()) {
        const QJsonObject sink = entry.toObject();
        // An entry that is not an object yields an empty name, which cannot match because an empty
        // default name was rejected above.
        if (sink.value(QStringLiteral("name")).toString() != name)
            continue;
        const QJsonObject properties = sink.value(QStringLiteral("properties")).toObject();
        Device device;
        device.name = sink.value(QStringLiteral("description")).toString().trimmed();
        if (device.name.isEmpty() || device.name == QLatin1String("(null)"))
            device.name = unknownDevice();
        // LE audio runs over Bluetooth too, but on the BAP profiles; only the classic profiles
        // (A2DP, hands-free) carry the latency this is about.
        const bool onBluetooth
            = properties.value(QStringLiteral("device.bus")).toString() == QLatin1String("bluetooth");
        // A missing profile reads as an empty string, so a Bluetooth output without one counts as
        // classic.
        const bool leAudio
            = properties.value(QStringLiteral("api.bluez5.profile")).toString().startsWith(QLatin1String("bap"));
        device.isBluetooth = onBluetooth && !leAudio;
        return device;
    }
    return std::nullopt;
}

QFuture<std::optional<Device>> query(double limitSeconds)
{
    State& s = state();
    if (s.running)
        return *s.running;
    auto* question = new Question(limitSeconds);
    const quint64 generation = ++s.generation;
    question->onFinished = [generation](const std::optional<Device>& device) {
        State& s = state();
        s.last = device;
        if (generation == s.generation)
            s.running.reset();
    };
    QFuture<std::optional<Device>> future = question->future();
    // Stored before start(), so that a question ending during start() clears it again; the local
    // copy keeps the returned future valid in that case.
    s.running = future;
    question->start();
    return future;
}

std::optional<Device> lastAnswer()
{
    return state().last;
}

void resetForTesting()
{
    State& s = state();
    s.last.reset();
    s.running.reset();
    ++s.generation;
}

} // namespace SoundOutput
