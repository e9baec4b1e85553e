/*
 * Derives the texts that identify a plan from its fields: a stable key for filing measurements, a
 * German label for the same configuration and a one-line description of the graphics path. Key and
 * label read the console variables through the same helper, so both speak of the same argument.
 * Nothing here changes the plan.
 */
#include "planning/TranslationPlan.h"

#include "planning/RenderCost.h"

namespace {

// The first argument that carries console variables, if any; later ones are ignored by the key
// and the label alike.
const QString* firstConsoleVariables(const QStringList& arguments)
{
    // The result points into the caller's list and is valid only while that list is neither
    // changed nor destroyed.
    for (const QString& argument : arguments) {
        if (argument.startsWith(TranslationPlan::consoleVariablesPrefix))
            return &argument;
    }
    return nullptr;
}

QString identityLabel(GPUIdentity identity)
{
    switch (identity) {
    case GPUIdentity::geForceRTX:
        return QStringLiteral("GeForce RTX — schaltet DLSS frei");
    case GPUIdentity::radeon:
        return QStringLiteral("Radeon — schaltet FSR frei");
    case GPUIdentity::native:
        break;
    }
    return {};
}

QString translator(RenderAPI api)
{
    switch (api) {
    case RenderAPI::d3d9:
        return QStringLiteral("wined3d");
    case RenderAPI::d3d10:
    case RenderAPI::d3d11:
    case RenderAPI::d3d12:
        return QStringLiteral("D3DMetal");
    case RenderAPI::vulkan:
        return QStringLiteral("MoltenVK");
    case RenderAPI::openGL:
        return QStringLiteral("Wines OpenGL-Pfad");
    }
    return {};
}

} // namespace

// The fresh id takes part in the comparison of notes, so two notes made with the same kind and
// text are not equal.
TranslationPlan::Note TranslationPlan::Note::make(Kind kind, QString text)
{
    return Note {QUuid::createUuid(), kind, std::move(text)};
}

const QStringList& TranslationPlan::signatureVariables()
{
    static const QStringList names = {QStringLiteral("D3DM_ENABLE_METALFX"), QStringLiteral("D3DM_MTL4"),
        QStringLiteral("D3DM_IGNORE_D3D11_RENDER_BARRIERS")};
    return names;
}

QString TranslationPlan::signature() const
{
    // These three parts are in every key; the later ones appear only when they apply, so a native
    // identity leaves no trace.
    QStringList parts {RawValue::toString(api), RawValue::toString(backend), RawValue::toString(profile)};
    if (identity != GPUIdentity::native)
        parts.append(QStringLiteral("id:") + RawValue::toString(identity));
    // Works on a copy, as replace edits in place: "-dpcvars=r.Nanite=0" becomes "cv:r.Nanite=0".
    if (const QString* cvars = firstConsoleVariables(arguments))
        parts.append(QString(*cvars).replace(consoleVariablesPrefix, QStringLiteral("cv:")));
    // Variables outside this list, such as D3DM_MAX_FPS or D3DM_LOD_BIAS, do not split the
    // measurements. An absent variable and one set to "0" give different keys.
    for (const QString& name : signatureVariables()) {
        const auto it = environment.constFind(name);
        if (it != environment.cend())
            parts.append(name + QLatin1Char('=') + *it);
    }
    return parts.join(QLatin1Char('|'));
}

QString TranslationPlan::signatureLabel() const
{
    QStringList parts {displayName(api)};
    if (profile == TuningProfile::experimental)
        parts.append(QStringLiteral("Experimentell"));
    if (const QString* cvars = firstConsoleVariables(arguments)) {
        const QStringList pieces
            = QString(*cvars).remove(consoleVariablesPrefix).split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList names;
        // A piece must equal a known cost's cvar completely, value included. Unknown pieces are
        // left out of the label, so two different keys can share one label.
        for (const QString& piece : pieces) {
            for (const RenderCost& cost : RenderCost::all()) {
                if (cost.cvar == piece) {
                    names.append(cost.displayName);
                    break;
                }
            }
        }
        if (!names.isEmpty())
            parts.append(QStringLiteral("ohne ") + names.join(QStringLiteral(", ")));
    }
    if (identity != GPUIdentity::native)
        parts.append(identityLabel(identity));
    return parts.join(QStringLiteral(" · "));
}

QString TranslationPlan::pipelineDescription() const
{
    return displayName(api) + QStringLiteral(" → ") + translator(api) + QStringLiteral(" → Metal");
}
