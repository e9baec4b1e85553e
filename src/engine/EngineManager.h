#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The model of the two Wine engines in the data root.
class EngineManager : public QObject
{
    Q_OBJECT

public:
    static EngineManager& shared();

    // "<application data>/Quillfern"; absent when the platform cannot name the application-data
    // folder. Not created here: the first write below it creates it.
    static std::optional<QString> quillfernDirectory();
    // The data root, or a QuillfernError for operations that cannot go on without it.
    static QString requireQuillfernDirectory();
    // "<data root>/Logs", created on every read (a failure to create it is left to the process
    // start that then cannot create its log).
    static std::optional<QString> logsDirectory();
    // "<data root>/Logs/<name>.log", or a QuillfernError without a data root.
    static QString logFile(const QString& name);

private:
    EngineManager();
};
