/*
 * Checks the texts a translation plan derives from its own fields and the raw values under which
 * settings are stored. Plans are filled in by hand, without the planner, and whole strings are
 * compared, so a changed separator, order or wording fails a row. The signature and the label are
 * read from the same plan, which shows what the stored key keeps and the readable text drops. The
 * remaining slots cover note identity, decoding enumerations from text, and the variables an
 * overlay style sets. No state passes between the slots.
 */
#include "planning/OverlayStyle.h"
#include "planning/PowerMode.h"
#include "planning/TranslationPlan.h"
#include "support/TestMain.h"

// The signature files every measurement; self-tuning and advice parse it back, so its form is a
// stored format. The label and the pipeline text are what the screens show of a plan.
class TestTranslationPlan : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: signatureAndLabel_data fills the table, then signatureAndLabel
    // runs once for each row. Renaming one without the other separates the test from its rows.
    void signatureAndLabel_data();
    void signatureAndLabel();
    void pipelineDescription_data();
    void pipelineDescription();
    void notesGetFreshIdentifiers();
    void settingVocabularies_data();
    void settingVocabularies();
    void overlayEnvironment();
};

using Environment = QMap<QString, QString>;

void TestTranslationPlan::signatureAndLabel_data()
{
    // The enumerations travel as raw text, so a row shows the very words that make up the
    // signature. Column names and types must match the QFETCH lines of the test.
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("label");

    // The shortest signature has three parts. A native identity, missing console variables and an
    // empty environment add no part at all, not an empty one between bars.
    QTest::newRow("plain OpenGL plan") << "openGL"
                                       << "wined3d"
                                       << "proven"
                                       << "native" << QStringList {} << Environment {} << "openGL|wined3d|proven"
                                       << "OpenGL";
    // The frame cap, the LOD bias and the plain switches stay out of both texts, so a plan capped
    // at 60 shares its key with an uncapped one.
    QTest::newRow("Direct3D 11 on D3DMetal")
        << "d3d11"
        << "d3dMetal"
        << "proven"
        << "native" << QStringList {"-dx11", "-nosplash"}
        << Environment {{"D3DM_MAX_FPS", "60"}, {"D3DM_LOD_BIAS", "0.5"}} << "d3d11|d3dMetal|proven"
        << "DirectX 11";
    // QMap sorts its keys and would put D3DM_IGNORE_D3D11_RENDER_BARRIERS before D3DM_MTL4. The
    // signature expects the reverse, so its order is a fixed one of its own, and WINEDLLOVERRIDES
    // is left out.
    QTest::newRow("every part, variables set in another order")
        << "d3d12"
        << "d3dMetal"
        << "experimental"
        << "geForceRTX"
        << QStringList {"-dx12", "-useallavailablecores", "-dpcvars=r.Nanite=0,r.DynamicGlobalIlluminationMethod=0",
               "-nosplash"}
        << Environment {{"D3DM_MTL4", "1"}, {"WINEDLLOVERRIDES", "x"}, {"D3DM_IGNORE_D3D11_RENDER_BARRIERS", "1"},
               {"D3DM_ENABLE_METALFX", "1"}}
        << "d3d12|d3dMetal|experimental|id:geForceRTX|cv:r.Nanite=0,r.DynamicGlobalIlluminationMethod=0|"
           "D3DM_ENABLE_METALFX=1|D3DM_MTL4=1|D3DM_IGNORE_D3D11_RENDER_BARRIERS=1"
        << "DirectX 12 · Experimentell · ohne Nanite, Lumen (dynamische Beleuchtung) · GeForce RTX — schaltet DLSS "
           "frei";
    QTest::newRow("only the first console-variable argument counts")
        << "d3d12"
        << "d3dMetal"
        << "proven"
        << "radeon" << QStringList {"-dpcvars=r.RayTracing=0", "-dpcvars=r.Nanite=0"} << Environment {}
        << "d3d12|d3dMetal|proven|id:radeon|cv:r.RayTracing=0"
        << "DirectX 12 · ohne Raytracing · Radeon — schaltet FSR frei";
    // The key keeps r.ScreenPercentage=75, so measurements at different render scales are filed
    // apart even though the label reads the same.
    QTest::newRow("pieces outside the catalogue: key only")
        << "d3d12"
        << "d3dMetal"
        << "proven"
        << "native" << QStringList {"-dpcvars=r.ScreenPercentage=75"} << Environment {}
        << "d3d12|d3dMetal|proven|cv:r.ScreenPercentage=75"
        << "DirectX 12";
    // The signature copies the text after "-dpcvars=" unchanged, stray commas included. Only the
    // label splits it, here into an empty piece, r.Nanite=0, another empty piece and
    // r.ScreenPercentage=75, of which one has a name to show.
    QTest::newRow("render scale beside a catalogue entry, empty pieces dropped")
        << "d3d12"
        << "d3dMetal"
        << "proven"
        << "native" << QStringList {"-dpcvars=,r.Nanite=0,,r.ScreenPercentage=75"} << Environment {}
        << "d3d12|d3dMetal|proven|cv:,r.Nanite=0,,r.ScreenPercentage=75"
        << "DirectX 12 · ohne Nanite";
    // Variables enter the signature by name alone: D3DM_MTL4 counts here although the backend is
    // wined3d.
    QTest::newRow("Vulkan through wined3d with one variable")
        << "vulkan"
        << "wined3d"
        << "experimental"
        << "native" << QStringList {} << Environment {{"D3DM_MTL4", "1"}} << "vulkan|wined3d|experimental|D3DM_MTL4=1"
        << "Vulkan · Experimentell";
}

void TestTranslationPlan::signatureAndLabel()
{
    QFETCH(QString, api);
    QFETCH(QString, backend);
    QFETCH(QString, profile);
    QFETCH(QString, identity);
    QFETCH(QStringList, arguments);
    // The alias is needed because QFETCH is a macro and would split QMap<QString, QString> at its
    // comma.
    QFETCH(Environment, environment);
    QFETCH(QString, signature);
    QFETCH(QString, label);

    TranslationPlan plan;
    // The optionals are dereferenced directly, so the table must spell each raw value exactly.
    plan.api = *RawValue::fromString<RenderAPI>(api);
    plan.backend = *RawValue::fromString<GraphicsBackend>(backend);
    plan.profile = *RawValue::fromString<TuningProfile>(profile);
    plan.identity = *RawValue::fromString<GPUIdentity>(identity);
    plan.arguments = arguments;
    plan.environment = environment;
    QCOMPARE(plan.signature(), signature);
    QCOMPARE(plan.signatureLabel(), label);
}

void TestTranslationPlan::pipelineDescription_data()
{
    QTest::addColumn<RenderAPI>("api");
    QTest::addColumn<GraphicsBackend>("backend");
    QTest::addColumn<QString>("pipeline");
    QTest::newRow("Direct3D 9") << RenderAPI::d3d9 << GraphicsBackend::wined3d << "DirectX 9 → wined3d → Metal";
    QTest::newRow("Direct3D 11") << RenderAPI::d3d11 << GraphicsBackend::d3dMetal << "DirectX 11 → D3DMetal → Metal";
    // Direct3D 9 and 10 are both given wined3d here yet name different middle steps, so the API
    // alone picks the text.
    QTest::newRow("the backend does not enter the text")
        << RenderAPI::d3d10 << GraphicsBackend::wined3d << "DirectX 10 → D3DMetal → Metal";
    QTest::newRow("Vulkan") << RenderAPI::vulkan << GraphicsBackend::wined3d << "Vulkan → MoltenVK → Metal";
    QTest::newRow("OpenGL") << RenderAPI::openGL << GraphicsBackend::wined3d << "OpenGL → Wines OpenGL-Pfad → Metal";
}

void TestTranslationPlan::pipelineDescription()
{
    QFETCH(RenderAPI, api);
    QFETCH(GraphicsBackend, backend);
    QFETCH(QString, pipeline);
    TranslationPlan plan;
    plan.api = api;
    plan.backend = backend;
    QCOMPARE(plan.pipelineDescription(), pipeline);
}

void TestTranslationPlan::notesGetFreshIdentifiers()
{
    const auto first = TranslationPlan::Note::make(TranslationPlan::Note::Kind::win, QStringLiteral("**schnell**"));
    const auto second = TranslationPlan::Note::make(TranslationPlan::Note::Kind::win, QStringLiteral("**schnell**"));
    QVERIFY(!first.id.isNull());
    QVERIFY(first.id != second.id);
    // Equality includes the identifier, so notes with the same kind and text still differ.
    // Expected notes therefore have to be compared by kind and text.
    QVERIFY(!(first == second));
}

void TestTranslationPlan::settingVocabularies_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("enumeration");

    QTest::newRow("backend wined3d") << "wined3d" << true << "backend";
    QTest::newRow("backend d3dMetal") << "d3dMetal" << true << "backend";
    // Matching is exact: other letter case, a trailing space or an empty text gives no value, not
    // a default.
    QTest::newRow("backend in other letter case") << "D3DMetal" << false << "backend";
    QTest::newRow("identity geForceRTX") << "geForceRTX" << true << "identity";
    QTest::newRow("identity Native") << "Native" << false << "identity";
    QTest::newRow("profile experimental") << "experimental" << true << "profile";
    QTest::newRow("profile empty") << "" << false << "profile";
    QTest::newRow("power efficiency") << "efficiency" << true << "power";
    QTest::newRow("power with a space") << "automatic " << false << "power";
    QTest::newRow("overlay quillfern") << "quillfern" << true << "overlay";
    QTest::newRow("overlay unknown") << "hud" << false << "overlay";
}

void TestTranslationPlan::settingVocabularies()
{
    QFETCH(QString, text);
    QFETCH(bool, known);
    QFETCH(QString, enumeration);

    // A case read from its raw value writes the same raw value back.
    const auto check = [&](auto decoded) {
        // The lambda is generic because each enumeration decodes to a different optional type. For
        // unknown text the absence of a value is the whole check.
        QCOMPARE(decoded.has_value(), known);
        if (decoded)
            QCOMPARE(RawValue::toString(*decoded), text);
    };
    // Any name not tested here falls through to OverlayStyle, so a further enumeration needs its
    // own branch.
    if (enumeration == QLatin1String("backend"))
        check(RawValue::fromString<GraphicsBackend>(text));
    else if (enumeration == QLatin1String("identity"))
        check(RawValue::fromString<GPUIdentity>(text));
    else if (enumeration == QLatin1String("profile"))
        check(RawValue::fromString<TuningProfile>(text));
    else if (enumeration == QLatin1String("power"))
        check(RawValue::fromString<PowerMode>(text));
    else
        check(RawValue::fromString<OverlayStyle>(text));
}

void TestTranslationPlan::overlayEnvironment()
{
    QVERIFY(environment(OverlayStyle::off).isEmpty());
    QVERIFY(environment(OverlayStyle::quillfern).isEmpty());
    // The extra parentheses keep the macro from splitting the braced map at its commas.
    QCOMPARE(environment(OverlayStyle::compact), (Environment {{"MTL_HUD_ENABLED", "1"}}));
    QCOMPARE(
        environment(OverlayStyle::detailed), (Environment {{"MTL_HUD_ENABLED", "1"}, {"D3DM_SHOW_HUD_STATS", "1"}}));
    // A list comparison also fixes the order of the cases, not just which ones exist.
    QCOMPARE(RawValue::allCases<PowerMode>(),
        (QList<PowerMode> {PowerMode::automatic, PowerMode::maximum, PowerMode::balanced, PowerMode::efficiency}));
}

// Q_OBJECT is used in a source file, so the generated .moc must be included after the class; Qt
// Test finds the slots through it.
QUILLFERN_TEST_MAIN(TestTranslationPlan)
#include "TestTranslationPlan.moc"
