// Stand-in for the system's "osascript" as Quillfern uses it: one script of the form
//
//   osascript -e 'do shell script "COMMAND" with administrator privileges with prompt "TEXT"'
//
// which on the original platform shows the system's password dialog with TEXT and then runs
// COMMAND as administrator. The nearest real thing here would be polkit's pkexec: the desktop's
// authentication dialog, then the command as root. The only COMMAND Quillfern passes is the Rosetta
// installer "/usr/sbin/softwareupdate --install-rosetta --agree-to-license", whose stand-in has
// nothing to install and needs no rights. So no dialog is shown and the prompt text is only
// checked: the command's system tool is mapped to its stand-in beside this program and run as the
// user, directly (no shell).
//
// As the original does, this prints the command's output when it succeeds and exits 0; when the
// command fails it prints "execution error: <its error output> (<status>)" and exits 1. A script
// of any other form, or a command that names no stand-in tool, is refused with status 1: nothing
// else is ever run with the rights this form asks for.

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

struct ShellScript {
    QString command;
    bool administrator = false;
    std::optional<QString> prompt;
};

void skipSpaces(const QString& text, qsizetype& at)
{
    while (at < text.size() && text.at(at).isSpace())
        ++at;
}

bool take(const QString& text, qsizetype& at, const QString& word)
{
    skipSpaces(text, at);
    if (text.mid(at, word.size()) != word)
        return false;
    at += word.size();
    return true;
}

// An AppleScript string literal: "…" with \" \\ \n \t \r.
std::optional<QString> literal(const QString& text, qsizetype& at)
{
    skipSpaces(text, at);
    if (at >= text.size() || text.at(at) != QLatin1Char('"'))
        return std::nullopt;
    QString value;
    for (++at; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('"')) {
            ++at;
            return value;
        }
        if (c == QLatin1Char('\\')) {
            if (++at >= text.size())
                return std::nullopt;
            const QChar e = text.at(at);
            value += e == QLatin1Char('n') ? QChar(u'\n')
                : e == QLatin1Char('t')    ? QChar(u'\t')
                : e == QLatin1Char('r')    ? QChar(u'\r')
                                           : e;
        } else {
            value += c;
        }
    }
    return std::nullopt;
}

std::optional<ShellScript> parse(const QString& text)
{
    ShellScript script;
    qsizetype at = 0;
    if (!take(text, at, QStringLiteral("do shell script")))
        return std::nullopt;
    const auto command = literal(text, at);
    if (!command)
        return std::nullopt;
    script.command = *command;
    for (;;) {
        skipSpaces(text, at);
        if (at == text.size())
            return script;
        if (!take(text, at, QStringLiteral("with")))
            return std::nullopt;
        if (take(text, at, QStringLiteral("administrator privileges"))) {
            script.administrator = true;
        } else if (take(text, at, QStringLiteral("prompt"))) {
            script.prompt = literal(text, at);
            if (!script.prompt)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
}

// The system tools that have a stand-in beside this program.
std::optional<QString> standIn(const QString& systemPath)
{
    static const QStringList known {QStringLiteral("/usr/sbin/softwareupdate")};
    if (!known.contains(systemPath))
        return std::nullopt;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QFileInfo(systemPath).fileName();
}

int fail(const QString& message)
{
    std::fprintf(stderr, "osascript: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 2 || arguments.at(0) != QLatin1String("-e"))
        return fail(QStringLiteral("usage: osascript -e 'do shell script \"…\" [with administrator privileges] "
                                   "[with prompt \"…\"]'"));
    const auto script = parse(arguments.at(1));
    if (!script)
        return fail(QStringLiteral("syntax error: only \"do shell script\" is understood here (-2741)"));

    // Plain words only: the command is run without a shell, so nothing in it may need one.
    static const QRegularExpression plainWords(QStringLiteral("^[A-Za-z0-9_./=-]+( [A-Za-z0-9_./=-]+)*$"));
    if (!plainWords.match(script->command).hasMatch())
        return fail(QStringLiteral("execution error: the command is not a plain command line (-10004)"));
    QStringList words = script->command.split(QLatin1Char(' '));
    const auto program = standIn(words.takeFirst());
    if (!program)
        return fail(QStringLiteral("execution error: only the Rosetta installer can be run here (-10004)"));

    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(*program, words);
    if (!process.waitForStarted(-1))
        return fail(QStringLiteral("execution error: %1 (-10004)").arg(process.errorString()));
    process.waitForFinished(-1);
    const QByteArray output = process.readAllStandardOutput().trimmed();
    const QByteArray errors = process.readAllStandardError().trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
        return fail(QStringLiteral("execution error: %1 (%2)")
                        .arg(QString::fromLocal8Bit(errors.isEmpty() ? output : errors))
                        .arg(status));
    }
    if (!output.isEmpty())
        std::printf("%s\n", output.constData());
    return 0;
}
