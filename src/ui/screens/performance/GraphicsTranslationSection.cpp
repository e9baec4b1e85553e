/*
 * Lets the user choose how DirectX is translated and offers Apple's toolkit while it is missing.
 * The constructor builds everything once, including the confirmation and the offer, and follow()
 * then decides what is visible, enabled and selected. A choice in the picker takes another path:
 * it is saved to the defaults, explained and announced by backendChosen(), without going through
 * follow(). Importing is left to the callback given at construction, so follow() must be called
 * again before a newly imported toolkit shows here.
 */
#include "ui/screens/performance/GraphicsTranslationSection.h"

#include "engine/EngineManager.h"
#include "engine/GPTKManager.h"
#include "platform/Defaults.h"
#include "platform/Workspace.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Picker.h"
#include "ui/design/Palette.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/IllustrationView.h"

#include <QComboBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Row numbers in the picker. They must match the order of the addItem() calls, because both the
// picker's handler and follow() go by row and not by the item's data.
constexpr int kWined3d = 0;
constexpr int kD3DMetal = 1;

// A symbol and a text on one line.
QWidget* symbolLine(const QString& symbol, const QString& text, const QFont& font, DesignColor color, TextLabel** label,
    QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // QFontInfo yields a pixel size even for a font set in points, where QFont::pixelSize() would
    // return -1.
    row->addWidget(new SymbolView(symbol, QFontInfo(font).pixelSize(), color, line));
    auto* textLabel = new TextLabel(text, font, color, TextLabel::Lines::one, line);
    row->addWidget(textLabel);
    // Hands the label out to callers that change its text later; null is for those whose text is
    // fixed. The label itself belongs to the returned line.
    if (label)
        *label = textLabel;
    return line;
}

} // namespace

GraphicsTranslationSection::GraphicsTranslationSection(
    GraphicsBackend backend, std::function<void()> importGPTK, QWidget* parent)
    : QWidget(parent)
    , m_importGPTK(std::move(importGPTK))
    , m_backend(backend)
{
    setObjectName(QStringLiteral("graphicsTranslation"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);

    // The picker.
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(10);
    auto* pickerLabel = new TextLabel(QStringLiteral("Übersetzung"), Typography::font(TextStyle::body),
        Foreground::primary, TextLabel::Lines::one, this);
    pickerRow->addWidget(pickerLabel);
    m_picker = new Picker(this);
    m_picker->setObjectName(QStringLiteral("backendPicker"));
    m_picker->setFont(Typography::font(TextStyle::body));
    m_picker->addItem(QStringLiteral("Standard (sofort einsatzbereit)"), QStringLiteral("wined3d"));
    m_picker->addItem(QStringLiteral("Apple D3DMetal (schneller)"), QStringLiteral("d3dMetal"));
    m_picker->setAccessibleName(QStringLiteral("Übersetzung"));
    pickerLabel->setBuddy(m_picker);
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);
    // activated is emitted for choices by the user and not for setCurrentIndex(), so follow() can
    // set the row without saving or announcing anything.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const GraphicsBackend chosen = index == kD3DMetal ? GraphicsBackend::d3dMetal : GraphicsBackend::wined3d;
        // Picking the row that is already selected also emits activated; nothing is saved or
        // announced then.
        if (chosen == m_backend)
            return;
        m_backend = chosen;
        // The member and the stored setting are both updated before the signal, so a slot that
        // reads either one finds the new choice.
        Defaults::shared().setString(QStringLiteral("perf.backend"), RawValue::toString(chosen));
        m_explanation->setText(explanation(chosen));
        emit backendChosen(chosen);
    });

    m_explanation = new TextLabel(
        QString(), Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, this);
    m_explanation->setObjectName(QStringLiteral("backendExplanation"));
    column->addWidget(m_explanation);

    column->addWidget(new IllustrationView(Illustration::translationPipeline, true, this));

    // D3DMetal is there: its version, and a way to import another toolkit.
    m_confirmation = new QWidget(this);
    m_confirmation->setObjectName(QStringLiteral("toolkitConfirmation"));
    auto* confirmationRow = new QHBoxLayout(m_confirmation);
    confirmationRow->setContentsMargins(0, 0, 0, 0);
    confirmationRow->setSpacing(8);
    // The text stays empty here; the label is kept in m_version, and follow() fills it in.
    confirmationRow->addWidget(symbolLine(QStringLiteral("checkmark.seal.fill"), QString(),
        Typography::font(TextStyle::callout), Palette::ok, &m_version, m_confirmation));
    m_version->setObjectName(QStringLiteral("toolkitVersion"));
    confirmationRow->addStretch(1);
    auto* another
        = new DesignButton(QStringLiteral("Anderes DMG importieren…"), DesignButton::Style::link, m_confirmation);
    another->setObjectName(QStringLiteral("importAnother"));
    another->setTextFont(Typography::font(TextStyle::caption));
    connect(another, &QAbstractButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws
        // std::bad_function_call.
        if (m_importGPTK)
            m_importGPTK();
    });
    confirmationRow->addWidget(another);
    column->addWidget(m_confirmation);

    // D3DMetal is missing: what the toolkit brings, where to get it, and the import.
    m_offer = new QWidget(this);
    m_offer->setObjectName(QStringLiteral("toolkitOffer"));
    auto* offerColumn = new QVBoxLayout(m_offer);
    offerColumn->setContentsMargins(0, 0, 0, 0);
    offerColumn->setSpacing(9);
    QFont headline = Typography::font(TextStyle::callout);
    headline.setWeight(QFont::DemiBold);
    offerColumn->addWidget(symbolLine(QStringLiteral("sparkles"), QStringLiteral("Schnellere Grafik verfügbar"),
        headline, Foreground::primary, nullptr, m_offer));
    offerColumn->addWidget(new TextLabel(
        QStringLiteral("Apples Game Porting Toolkit: schneller und nötig für DirectX 12. Kostenlos bei Apple."),
        Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, m_offer));
    // The row has no parent until addLayout() below, so its buttons are given m_offer as their
    // parent directly.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    auto* download = new DesignButton(QStringLiteral("Bei Apple laden"), DesignButton::Style::bordered, m_offer);
    download->setObjectName(QStringLiteral("downloadToolkit"));
    connect(download, &QAbstractButton::clicked, this, [] { Workspace::shared().openUrl(toolkitDownloadPage()); });
    buttons->addWidget(download);
    auto* import
        = new DesignButton(QStringLiteral("DMG importieren…"), DesignButton::Style::borderedProminent, m_offer);
    import->setObjectName(QStringLiteral("importToolkit"));
    import->setTint(Palette::accent);
    connect(import, &QAbstractButton::clicked, this, [this] {
        if (m_importGPTK)
            m_importGPTK();
    });
    buttons->addWidget(import);
    buttons->addStretch(1);
    offerColumn->addLayout(buttons);
    column->addWidget(m_offer);

    // Has to come last: it writes to the picker, the labels and both toolkit blocks. The picker's
    // handler is already connected, but setting the row does not trigger it.
    follow(backend);
}

QUrl GraphicsTranslationSection::toolkitDownloadPage()
{
    return QUrl(QStringLiteral("https://developer.apple.com/download/all/?q=Game%20Porting%20Toolkit"));
}

QString GraphicsTranslationSection::explanation(GraphicsBackend backend)
{
    if (backend == GraphicsBackend::d3dMetal)
        return QStringLiteral("Deutlich schneller, besonders bei DirectX 12. Setzt voraus, dass du Apples Game Porting "
                              "Toolkit selbst geladen und in den Einstellungen importiert hast — mitliefern dürfen wir "
                              "es nicht.");
    return QStringLiteral(
        "Läuft ohne Zusatzschritte. Übersetzt DirectX nach OpenGL — genügt für viele Spiele, ist aber "
        "langsamer als D3DMetal.");
}

void GraphicsTranslationSection::follow(GraphicsBackend backend)
{
    // Kept in step with the picker, because its handler compares against this member to recognise
    // a real change.
    m_backend = backend;
    const bool available = EngineManager::isD3DMetalAvailable();
    // A combo box uses a QStandardItemModel unless given another; with a different model the row
    // simply stays enabled.
    if (auto* model = qobject_cast<QStandardItemModel*>(m_picker->model())) {
        if (QStandardItem* item = model->item(kD3DMetal))
            item->setEnabled(available);
    }
    // Disabling the row keeps the user from picking it, but it can still be set from code. A
    // stored D3DMetal choice therefore remains selected while the toolkit is missing.
    m_picker->setCurrentIndex(backend == GraphicsBackend::d3dMetal ? kD3DMetal : kWined3d);
    m_explanation->setText(explanation(backend));
    // If no version can be read, the label says "D3DMetal importiert". It is filled in even when
    // the toolkit is missing, which does not show because its block is hidden then.
    m_version->setText(
        QStringLiteral("D3DMetal ") + GPTKManager::installedVersion().value_or(QStringLiteral("importiert")));
    // The two blocks exclude each other: the confirmation with the version, or the offer to
    // download and import.
    m_confirmation->setVisible(available);
    m_offer->setVisible(!available);
}
