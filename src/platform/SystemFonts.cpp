#include "platform/SystemFonts.h"

#include <QFileInfo>

namespace {

std::optional<QString> g_root;

struct Face {
    const char* windowsName;
    const char* hostName; // the same name in both Liberation packages
};

const Face faces[] = {
    {"Arial.ttf", "LiberationSans-Regular.ttf"},
    {"Arial Bold.ttf", "LiberationSans-Bold.ttf"},
    {"Arial Italic.ttf", "LiberationSans-Italic.ttf"},
    {"Times New Roman.ttf", "LiberationSerif-Regular.ttf"},
    {"Courier New.ttf", "LiberationMono-Regular.ttf"},
};

// The newer package first; both install their faces under the same file names.
const char* const packageFolders[] = {"liberation2", "liberation"};

} // namespace

namespace SystemFonts {

std::optional<QString> source(const QString& windowsName)
{
    const QString root = g_root.value_or(QStringLiteral("/usr/share/fonts/truetype"));
    for (const Face& face : faces) {
        if (windowsName != QLatin1String(face.windowsName))
            continue;
        for (const char* folder : packageFolders) {
            const QString path = root + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/')
                + QLatin1String(face.hostName);
            const QFileInfo info(path);
            // Only a regular file: a link or a pipe in a font folder is not copied into a prefix.
            if (info.isFile() && !info.isSymLink())
                return path;
        }
    }
    return std::nullopt;
}

void setFontRootForTesting(const std::optional<QString>& root)
{
    g_root = root;
}

} // namespace SystemFonts
