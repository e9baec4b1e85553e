// The planner's engine-specific steps: command-line arguments and engine configuration edits.

#include "planning/HardwareProfile.h"
#include "planning/PowerTuning.h"
#include "planning/RenderCost.h"
#include "planning/TranslationPlanner.h"
#include "platform/NativePath.h"
#include "platform/WineProfile.h"

#include <algorithm>

namespace TranslationPlanner {

namespace {

using ConfigWrite = TranslationPlan::ConfigWrite;
using Section = QMap<QString, QString>;

// The folder is relative to the prefix and ends in a slash, so callers append the file name
// directly: project "FactoryGame" gives
// drive_c/users/<user>/AppData/Local/FactoryGame/Saved/Config/Windows/. The project becomes a path
// component unchecked here; applyEngineConfig() has to reject names that are not plain before
// calling.
QString unrealConfigFolder(const QString& project)
{
    return QStringLiteral("drive_c/users/") + WineProfile::userName() + QStringLiteral("/AppData/Local/") + project
        + QStringLiteral("/Saved/Config/Windows/");
}

// Builds the Engine.ini edit from two sections: a fixed set of console variables, extended for
// Direct3D 12, and the texture streaming pool worked out from the settings and the power state.
// The German note repeats the pool percentage, so both must come from the same value.
ConfigWrite unrealEngineConfig(const QString& project, RenderAPI api, const Context& context)
{
    Section system {
        {QStringLiteral("r.ShaderPipelineCache.Enabled"), QStringLiteral("1")},
        {QStringLiteral("r.ShaderPipelineCache.StartupMode"), QStringLiteral("3")},
        {QStringLiteral("r.ShaderPipelineCache.PrecompileBatchSize"), QStringLiteral("100")},
        {QStringLiteral("r.CreateShadersOnLoad"), QStringLiteral("1")},
        {QStringLiteral("r.MaxAnisotropy"), QStringLiteral("16")},
    };
    // These two variables concern Direct3D 12 pipeline state objects, so a plan for another API
    // leaves them out. The api passed in is the plan's, which must therefore be settled before the
    // configuration step runs.
    if (api == RenderAPI::d3d12) {
        system.insert(QStringLiteral("r.D3D12.PSO.DiskCache"), QStringLiteral("1"));
        system.insert(QStringLiteral("r.D3D12.PSO.DriverOptimizedDiskCache"), QStringLiteral("1"));
    }
    // The power mode may shrink the pool (efficiency takes 10 points off), never grow it.
    const PowerTuning tuning
        = PowerTuning::resolve(context.powerMode, context.power, context.displayHz, context.texturePoolPercent);
    // The smaller of the two wins: with a setting of 15, a tuning of 5 gives 5, while a tuning of
    // 20 still gives 15.
    const int pool = std::min(context.texturePoolPercent, tuning.texturePoolPercent);
    return ConfigWrite {
        ConfigWrite::Location::prefix,
        unrealConfigFolder(project) + QStringLiteral("Engine.ini"),
        {{QStringLiteral("SystemSettings"), system},
            {QStringLiteral("TextureStreaming"),
                Section {{QStringLiteral("PoolSizeVRAMPercentage"), QString::number(pool)}}}},
        QStringLiteral("Texturspeicher %1 % von %2 GB, Shader-Zwischenspeicher aktiv")
            .arg(QString::number(pool), QString::number(HardwareProfile::memoryGB())),
    };
}

// Returns the Scalability.ini edit for the one project it was measured on and nothing for others.
// The comparison is exact and case-sensitive, so a project spelled "factorygame" gets no edit.
std::optional<ConfigWrite> unrealScalabilityConfig(const QString& project)
{
    // Quality level 3 redefined from measurements on this one game.
    if (project != QLatin1String("FactoryGame"))
        return std::nullopt;
    // Turns a braced list of key and value literals into a Section, which keeps the table below
    // compact. The literals are read as Latin-1, so they must stay within that character set; a
    // key listed twice in one group would keep its last value.
    const auto s = [](std::initializer_list<std::pair<const char*, const char*>> entries) {
        Section section;
        for (const auto& [key, value] : entries)
            section.insert(QLatin1String(key), QLatin1String(value));
        return section;
    };
    // Each outer key is a section name made of the quality group and its level, here "@3"
    // throughout. A game running at another level therefore does not pick up these values, and a
    // new group needs the same suffix to join them.
    QMap<QString, Section> values {
        {QStringLiteral("ViewDistanceQuality@3"), s({{"r.ViewDistanceScale", "0.8"}, {"r.SkeletalMeshLODBias", "1"}})},
        {QStringLiteral("AntiAliasingQuality@3"), s({{"r.TemporalAA.Quality", "1"}})},
        {QStringLiteral("ShadowQuality@3"),
            s({{"r.LightFunctionQuality", "1"}, {"r.ShadowQuality", "4"}, {"r.Shadow.CSM.MaxCascades", "3"},
                {"r.Shadow.MaxResolution", "1024"}, {"r.Shadow.MaxCSMResolution", "2048"},
                {"r.Shadow.RadiusThreshold", "0.04"}, {"r.Shadow.DistanceScale", "0.7"},
                {"r.Shadow.Virtual.Enable", "0"}, {"r.VolumetricFog.GridPixelSize", "16"},
                {"r.VolumetricFog.GridSizeZ", "64"}, {"r.LightMaxDrawDistanceScale", "0.5"},
                {"r.CapsuleShadows", "0"}})},
        {QStringLiteral("GlobalIlluminationQuality@3"),
            s({{"r.DynamicGlobalIlluminationMethod", "2"}, {"r.SSGI.Quality", "2"}, {"r.DistanceFieldAO", "0"},
                {"r.AOQuality", "1"}})},
        {QStringLiteral("ReflectionQuality@3"),
            s({{"r.ReflectionMethod", "2"}, {"r.SSR.Quality", "2"}, {"r.SSR.HalfResSceneColor", "1"}})},
        {QStringLiteral("PostProcessQuality@3"),
            s({{"r.MotionBlurQuality", "0"}, {"r.DepthOfFieldQuality", "0"}, {"r.BloomQuality", "4"},
                {"r.AmbientOcclusionLevels", "2"}, {"r.AmbientOcclusionRadiusScale", "1.5"},
                {"r.AmbientOcclusionMaxQuality", "60"}, {"r.LensFlareQuality", "1"}, {"r.SceneColorFringeQuality", "0"},
                {"r.EyeAdaptationQuality", "2"}, {"r.Upscale.Quality", "2"}, {"r.Tonemapper.GrainQuantization", "0"},
                {"r.LightShaftQuality", "1"}, {"r.Tonemapper.Quality", "2"}})},
        {QStringLiteral("TextureQuality@3"), s({{"r.Streaming.MipBias", "0"}, {"r.MaxAnisotropy", "16"}})},
        {QStringLiteral("EffectsQuality@3"),
            s({{"r.TranslucencyLightingVolumeDim", "48"}, {"r.RefractionQuality", "1"},
                {"r.TranslucencyVolumeBlur", "1"}, {"r.EmitterSpawnRateScale", "0.75"},
                {"r.ParticleLightQuality", "1"}})},
        {QStringLiteral("FoliageQuality@3"), s({{"foliage.DensityScale", "0.75"}, {"grass.DensityScale", "0.75"}})},
    };
    return ConfigWrite {ConfigWrite::Location::prefix, unrealConfigFolder(project) + QStringLiteral("Scalability.ini"),
        values,
        QStringLiteral("Qualitätsstufe 3 auf gemessene Werte umdefiniert (kein Lumen, keine virtuellen "
                       "Schattenkarten)")};
}

// Unlike the Unreal edits, this one is placed in the game's own folder and not in the prefix, so
// it needs no project name and does not depend on the API chosen.
ConfigWrite unityBootConfig()
{
    return ConfigWrite {ConfigWrite::Location::gameFolder, QStringLiteral("boot.config"),
        {{QString(),
            Section {{QStringLiteral("gfx-enable-gfx-jobs"), QStringLiteral("1")},
                {QStringLiteral("gfx-enable-native-gfx-jobs"), QStringLiteral("1")},
                {QStringLiteral("wait-for-native-debugger"), QStringLiteral("0")},
                {QStringLiteral("player-connection-debug"), QStringLiteral("0")}}}},
        QStringLiteral("Unity verteilt Grafikbefehle auf mehrere Kerne")};
}

// The console variables of an Unreal game: the features measured to be expensive, the features
// the game's trials switch off, and the render scale.
QStringList unrealConsoleVariables(RenderAPI api, const Context& context)
{
    QStringList cvars;
    // Kept in a variable because it is needed twice: for its own console variables and to filter
    // the trials below.
    const QList<RenderCost> automatic = RenderCost::automaticallyDisabled(context.fingerprint, api);
    for (const RenderCost& cost : automatic)
        cvars.append(cost.cvar);
    for (const RenderCost& cost : RenderCost::candidates(context.fingerprint, api)) {
        // A trial whose feature is already switched off automatically adds nothing, so its console
        // variable is not listed a second time. A trial id that matches no candidate for this game
        // and API has no effect.
        if (context.trials.contains(cost.id) && !automatic.contains(cost))
            cvars.append(cost.cvar);
    }
    // At 100 the game's own render scale is left alone; 75 adds "r.ScreenPercentage=75". It comes
    // last, after the feature switches.
    if (context.renderPercent < 100)
        cvars.append(QStringLiteral("r.ScreenPercentage=%1").arg(context.renderPercent));
    return cvars;
}

} // namespace

// Reads plan.api, so the API must be chosen first. The list is built locally and assigned at the
// end, which means an engine without a case here leaves the plan with no arguments at all,
// whatever it held before.
void applyEngineArguments(TranslationPlan& plan, const Context& context)
{
    QStringList arguments;
    switch (context.fingerprint.engine) {
    case GameEngineKind::unreal4:
    case GameEngineKind::unreal5: {
        // An API outside these three gets no switch, and the game then picks its renderer itself.
        if (plan.api == RenderAPI::d3d11)
            arguments.append(QStringLiteral("-dx11"));
        else if (plan.api == RenderAPI::d3d12)
            arguments.append(QStringLiteral("-dx12"));
        else if (plan.api == RenderAPI::vulkan)
            arguments.append(QStringLiteral("-vulkan"));
        arguments.append(QStringLiteral("-useallavailablecores"));
        const QStringList cvars = unrealConsoleVariables(plan.api, context);
        // All console variables travel in one argument, the prefix followed by a comma-separated
        // list: two entries a and b become the prefix plus "a,b". Without entries the argument is
        // dropped, so a bare prefix is not passed.
        if (!cvars.isEmpty())
            arguments.append(TranslationPlan::consoleVariablesPrefix + cvars.join(QLatin1Char(',')));
        arguments.append(QStringLiteral("-nosplash"));
        break;
    }
    case GameEngineKind::unity:
        if (plan.api == RenderAPI::d3d11)
            arguments.append(QStringLiteral("-force-d3d11"));
        else if (plan.api == RenderAPI::d3d12)
            arguments.append(QStringLiteral("-force-d3d12"));
        else if (plan.api == RenderAPI::vulkan)
            arguments.append(QStringLiteral("-force-vulkan"));
        break;
    case GameEngineKind::source1:
        // Option and value are separate list entries, unlike Unreal's single joined argument. The
        // plan's API plays no part for this engine.
        arguments += {QStringLiteral("-dxlevel"), QStringLiteral("95"), QStringLiteral("-novid")};
        // Queued material rendering is asked for from four cores upwards; with three or fewer the
        // game keeps its own setting.
        if (context.cpuCores >= 4)
            arguments += {QStringLiteral("+mat_queue_mode"), QStringLiteral("2")};
        break;
    default:
        break;
    }
    plan.arguments = arguments;
}

void applyEngineConfig(TranslationPlan& plan, const Context& context)
{
    switch (context.fingerprint.engine) {
    case GameEngineKind::unreal4:
    case GameEngineKind::unreal5: {
        // The project name comes from the game's files and names a folder of the prefix.
        const std::optional<QString>& project = context.fingerprint.unrealProject;
        // Without a usable project name the configuration folder is unknown, so neither Unreal
        // file is edited. The check must stay ahead of both calls below, since each builds a path
        // from the name.
        if (!project || !NativePath::isPlainName(*project))
            return;
        plan.configWrites.append(unrealEngineConfig(*project, plan.api, context));
        // Adds a second file next to Engine.ini where measured values exist; otherwise the plan
        // carries the Engine.ini edit alone.
        if (const std::optional<ConfigWrite> scalability = unrealScalabilityConfig(*project))
            plan.configWrites.append(*scalability);
        break;
    }
    case GameEngineKind::unity:
        plan.configWrites.append(unityBootConfig());
        break;
    default:
        break;
    }
}

} // namespace TranslationPlanner
