// QFileDialog in open mode and in folder mode as the presenters of the shell dialogs.
#include "platform/qt_shell_dialogs.h"

#include "platform/qt_dialog.h"
#include "platform/qt_ui_thread.h"

#include <QFileDialog>
#include <QStringList>

namespace {

std::vector<std::string> ShowQtFileDialog(const FileDialogRequest& request)
{
    return RunOnUiThread([&] {
        QFileDialog dialog(QtDialog::WindowFromHandle(request.owner), QString::fromStdString(request.title));
        dialog.setObjectName(QStringLiteral("FileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        const QString filters = QtNameFilters(request.filter);
        if (!filters.isEmpty())
            dialog.setNameFilter(filters);
        // The list of file types shows each description as the caller wrote it, without the
        // patterns that Qt would add after it again.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        std::vector<std::string> chosen;
        if (dialog.exec() == QDialog::Accepted) {
            for (const QString& file : dialog.selectedFiles())
                chosen.push_back(file.toStdString());
        }
        return chosen;
    });
}

std::string ShowQtFolderBrowser(const FolderBrowseRequest& request)
{
    return RunOnUiThread([&] {
        QFileDialog dialog(QtDialog::WindowFromHandle(request.owner), QString::fromStdString(request.title));
        dialog.setObjectName(QStringLiteral("FolderBrowser"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        std::string chosen;
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst().toStdString();
        return chosen;
    });
}

}  // namespace

QString QtNameFilters(const std::string& filter)
{
    // Pairs of description and patterns, "|" between them, the list ended by "||".
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

void InstallQtShellDialogPresenters()
{
    SetFileDialogPresenter(ShowQtFileDialog);
    SetFolderBrowsePresenter(ShowQtFolderBrowser);
}
