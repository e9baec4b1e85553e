/*
 * Holds the current page and announces changes to it. The starting page comes from the process
 * arguments, or from a test's replacement for them, when the single instance is first requested;
 * later changes go through setScreen().
 */
#include "app/Navigation.h"

#include <QCoreApplication>

namespace {

const QString kScreenPrefix = QStringLiteral("--screen=");
const QString kDetailPrefix = QStringLiteral("--detail=");

std::optional<QStringList>& argumentsOverride()
{
    // An empty optional means no override, which differs from an override with an empty list.
    static std::optional<QStringList> arguments;
    return arguments;
}

// The text after `prefix` in the first argument that begins with it.
std::optional<QString> firstValue(const QStringList& arguments, const QString& prefix)
{
    // The first match decides: "--detail=570" gives "570", and a bare "--detail=" gives an empty
    // text, not an absent one.
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    }
    return std::nullopt;
}

} // namespace

Navigation::Navigation()
    : m_screen(requestedScreen(arguments()).value_or(Screen::library))
{
}

Navigation& Navigation::shared()
{
    static Navigation instance;
    return instance;
}

void Navigation::setScreen(Screen screen)
{
    // Setting the current page again emits nothing, so listeners that write the page back cannot
    // loop.
    if (m_screen == screen)
        return;
    m_screen = screen;
    emit screenChanged();
}

std::optional<Screen> Navigation::requestedScreen(const QStringList& arguments)
{
    const std::optional<QString> value = firstValue(arguments, kScreenPrefix);
    if (!value)
        return std::nullopt;
    return RawValue::fromString<Screen>(*value);
}

std::optional<QString> Navigation::requestedDetailAppID(const QStringList& arguments)
{
    return firstValue(arguments, kDetailPrefix);
}

std::optional<QString> Navigation::requestedDetailAppID()
{
    return requestedDetailAppID(arguments());
}

void Navigation::setArgumentsForTesting(std::optional<QStringList> arguments)
{
    argumentsOverride() = std::move(arguments);
}

void Navigation::resetForTesting()
{
    // Call after setArgumentsForTesting(); the signal fires only if the page differs.
    setScreen(requestedScreen(arguments()).value_or(Screen::library));
}

QStringList Navigation::arguments()
{
    if (argumentsOverride())
        return *argumentsOverride();
    return QCoreApplication::arguments();
}
