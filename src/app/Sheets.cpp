/*
 * Swaps the dialog held in a slot for another, telling a user's close apart from a replacement.
 */
#include "app/Sheets.h"

void presentSheet(QObject* owner, QPointer<QDialog>& slot, QDialog* sheet, std::function<void()> closedByUser)
{
    if (QDialog* old = slot.data()) {
        slot = nullptr;
        old->disconnect(owner);
        old->hide();
        old->deleteLater();
    }
    if (!sheet)
        return;
    slot = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    QObject::connect(sheet, &QDialog::finished, owner, [&slot, sheet, closedByUser = std::move(closedByUser)] {
        if (slot.data() != sheet)
            return;
        // Emptied before the callback, so closedByUser can present another sheet in the same slot.
        slot = nullptr;
        closedByUser();
    });
    sheet->open();
}
