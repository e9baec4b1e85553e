#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

// Shows `sheet` window-modal in `slot`, a member of `owner`. What the slot held before is closed
// without being reported as closed; a null `sheet` only closes it. When the user closes the sheet
// (and it is still the one in the slot), the slot empties and `closedByUser` runs.
void presentSheet(QObject* owner, QPointer<QDialog>& slot, QDialog* sheet, std::function<void()> closedByUser);
