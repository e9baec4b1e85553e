#pragma once

#include <QCoro/QCoroTask>

// Wine's own tools for the program prefix, opened with the game engine: the uninstaller for the
// programs installed there, and the file manager in a virtual desktop window showing drive C.
//
// Both make the program prefix ready first (creating it on a fresh system), then start the tool
// detached and return as soon as it has started; neither waits for the tool or looks at how it
// ends (only its log tells). Starting one twice opens two windows. Main thread.
namespace WineTools {

// Wine's "uninstaller", log "uninstaller". Throws the prefix preparation's error (nothing starts
// then) or the launch error, unchanged.
QCoro::Task<> openUninstaller();

// Wine's "explorer" with "/desktop=Quillfern,1280x800" (a virtual desktop named "Quillfern" of
// 1280 × 800 pixels) and "C:\", log "explorer". Throws like openUninstaller().
QCoro::Task<> openWindowsExplorer();

} // namespace WineTools
