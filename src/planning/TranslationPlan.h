#pragma once

#include "planning/GPUIdentity.h"
#include "planning/GraphicsBackend.h"
#include "planning/TuningProfile.h"
#include "steam/RenderAPI.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

// The frame-rate target of a plan.
struct FrameTarget {
    int fps = 0; // 0: no cap
    QString reason; // German sentence explaining the cap
    // fps ≥ 1, the display's refresh rate is known and is an exact multiple of fps.
    bool isHarmonic = false;

    bool operator==(const FrameTarget&) const = default;
};

// How one game is started: the graphics path, what the game is told about the GPU, its frame
// target, the variables and arguments it gets, the edits of its engine's configuration files and
// the explanation for the user. The planner builds one per launch; the launch applies it; the
// screens show it. Not stored as a whole: its `signature` names the configuration in every
// measurement.
struct TranslationPlan {
    // One edit of an engine configuration file, made before the start.
    struct ConfigWrite {
        enum class Location {
            prefix, // relative to the play prefix's root folder
            gameFolder, // relative to the game's data folder, which the launch resolves
        };

        Location location = Location::prefix;
        QString relativePath; // "/"-separated, stays inside its root
        // Section → key → value; the section "" holds keys outside any section. The writer sorts.
        QMap<QString, QMap<QString, QString>> values;
        QString comment; // German one-line summary for the user; never written into the file

        bool operator==(const ConfigWrite&) const = default;
    };

    // One line of explanation; a passage between "**" and "**" is shown with strong emphasis.
    struct Note {
        enum class Kind { win, info, warning };

        QUuid id; // fresh for every note made
        Kind kind = Kind::info;
        QString text;

        static Note make(Kind kind, QString text);
        bool operator==(const Note&) const = default;
    };

    GraphicsBackend backend = GraphicsBackend::wined3d;
    RenderAPI api = RenderAPI::d3d11;
    GPUIdentity identity = GPUIdentity::native;
    FrameTarget frameTarget;
    QMap<QString, QString> environment; // added to the game's process
    QStringList arguments; // added to the game's command line, in order
    QList<ConfigWrite> configWrites; // made in order
    QList<Note> notes; // in display order
    TuningProfile profile = TuningProfile::proven;

    // The configuration key under which measurements are filed, parts joined by "|":
    // "d3d12|d3dMetal|experimental|id:geForceRTX|cv:r.Nanite=0|D3DM_ENABLE_METALFX=1|D3DM_MTL4=1".
    // The order and the prefixes are part of the stored measurements; readers split at "|".
    QString signature() const;
    // The same configuration in German: "DirectX 12 · Experimentell · ohne Nanite · GeForce RTX —
    // schaltet DLSS frei". The backend does not enter it.
    QString signatureLabel() const;
    // "DirectX 11 → D3DMetal → Metal": the translator follows from the API alone.
    QString pipelineDescription() const;

    // The argument prefix that carries engine console variables.
    static inline const QString consoleVariablesPrefix = QStringLiteral("-dpcvars=");
    // The variables that change the configuration and so enter its key, in key order.
    static const QStringList& signatureVariables();
};
