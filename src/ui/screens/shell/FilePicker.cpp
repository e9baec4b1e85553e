#include "ui/screens/shell/FilePicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace FilePicker {

QString nameFilter(const QStringList& extensions)
{
    // "*.[eE][xX][eE]": one pattern covers every spelling of the extension.
    QStringList patterns;
    for (const QString& extension : extensions) {
        QString pattern = QStringLiteral("*.");
        for (const QChar c : extension) {
            const QChar lower = c.toLower();
            const QChar upper = c.toUpper();
            pattern += lower == upper ? QString(c) : QStringLiteral("[%1%2]").arg(lower, upper);
        }
        patterns.append(pattern);
    }
    QStringList shown;
    for (const QString& extension : extensions)
        shown.append(QLatin1Char('.') + extension);
    return QStringLiteral("Dateien %1 (%2)").arg(shown.join(QStringLiteral(", ")), patterns.join(QLatin1Char(' ')));
}

bool accepts(const QString& path, const QStringList& extensions)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return !suffix.isEmpty() && extensions.contains(suffix);
}

void choose(QWidget* parent, const QString& title, const QStringList& extensions, std::function<void(QString)> then)
{
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setObjectName(QStringLiteral("filePicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The desktop's own dialog may be a portal in another process that knows nothing of our case
    // rule; ours is the same everywhere.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter(extensions));
    // The combo box names the extensions; the patterns behind them are for the file list only.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Auswählen"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        dialog->setDirectory(downloads);

    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, extensions, then](int result) {
        if (result != QDialog::Accepted)
            return;
        const QStringList files = dialog->selectedFiles();
        if (files.size() != 1 || !QFileInfo(files.first()).isFile() || !accepts(files.first(), extensions))
            return;
        then(QDir::cleanPath(files.first()));
    });
    if (parent) {
        // A sheet of the window: window-modal.
        dialog->open();
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
}

} // namespace FilePicker
