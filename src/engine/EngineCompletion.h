#pragma once

#include <QString>

// The file work that completes the game engine and moves D3DMetal into it. Plain functions over
// paths, free of any model state, so they can run on the engine worker; EngineManager queues them.
namespace EngineCompletion {

// The folders both functions work on, taken from EngineManager's accessors on the calling thread.
struct Layout {
    QString stagingLib; // the Steam engine's lib
    QString engineWine; // the game engine's bin/wine
    QString engineLib; // the game engine's lib
    QString engineExternal; // its lib/external
    QString engineWindows; // its lib/wine/x86_64-windows
    QString engineUnix; // its lib/wine/x86_64-unix
    QString infoPlist; // the game engine bundle's Contents/Info.plist
    QString stash; // D3DMetal-4.0
    QString toolkitWine; // the older toolkit engine's wine folder

    // Throws the data root's QuillfernError when there is none.
    static Layout current();
};

// Adds each missing piece to the game engine (libraries, MoltenVK loader link, D3DMetal, DLSS entry
// point, games category); what exists is left alone. Nothing happens without the engine's
// bin/wine. Throws only what transplant() throws.
void complete(const Layout& layout);

// Copies D3DMetal from the first source that has it into the game engine. Throws a QuillfernError
// without a source, a PlatformError when the external folder cannot be made or a copy fails.
void transplant(const Layout& layout);

} // namespace EngineCompletion
