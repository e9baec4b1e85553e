#pragma once

#include "planning/GraphicsBackend.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class DesignButton;
class QComboBox;
class TextLabel;

// The content of the performance page's "Grafikübersetzung" section: the choice between Wine's own
// translation of DirectX, which needs nothing else, and Apple's D3DMetal, which the user must first
// import from the Game Porting Toolkit disk image; what each means; the translation chain as a
// drawing; and either the imported D3DMetal version or the offer to get and import the toolkit.
//
// The choice is stored under "perf.backend" when the user changes it and takes effect at the next
// game start. D3DMetal can be chosen only once it is installed. The import itself is the window's
// action, handed in; its failure is the window's to report.
class GraphicsTranslationSection : public QWidget
{
    Q_OBJECT

public:
    GraphicsTranslationSection(GraphicsBackend backend, std::function<void()> importGPTK, QWidget* parent = nullptr);

    // Apple's developer downloads, filtered for the Game Porting Toolkit.
    static QUrl toolkitDownloadPage();
    static QString explanation(GraphicsBackend backend);

    // Shows the backend chosen on the page and reads again whether D3DMetal is installed and in
    // which version.
    void follow(GraphicsBackend backend);

    QComboBox* picker() const { return m_picker; }
    TextLabel* explanationLabel() const { return m_explanation; }
    // The confirmation row while D3DMetal is installed, the offer otherwise.
    QWidget* confirmation() const { return m_confirmation; }
    QWidget* offer() const { return m_offer; }
    TextLabel* versionLabel() const { return m_version; }

signals:
    // The user chose another backend; it is stored already.
    void backendChosen(GraphicsBackend backend);

private:
    std::function<void()> m_importGPTK;
    GraphicsBackend m_backend;
    QComboBox* m_picker;
    TextLabel* m_explanation;
    QWidget* m_confirmation;
    TextLabel* m_version;
    QWidget* m_offer;
};
