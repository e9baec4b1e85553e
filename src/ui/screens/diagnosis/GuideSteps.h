#pragma once

#include "doctor/Troubleshooting.h"
#include "ui/screens/diagnosis/ActionLabel.h"

#include <QFont>
#include <QWidget>

// The numbered steps of a troubleshooting guide, in their order: per step its number (counted from
// 1) in white on a disc of the accent colour, the step's text, and below the text the action's
// button when the step offers one. The diagnosis page's guide rows and the error sheet show the
// steps this way, the sheet a little roomier.
class GuideSteps : public QWidget
{
    Q_OBJECT

public:
    struct Look {
        int disc; // diameter of the number's disc
        int stepSpacing; // between two steps
        int rowSpacing; // between the disc and the text
        int textSpacing; // between the text and the button
        QFont textFont;
    };
    // The guide rows': 19 px discs, callout text.
    static Look compact();
    // The error sheet's: 20 px discs, body text.
    static Look roomy();

    GuideSteps(const QList<Troubleshooting::Step>& steps, const Look& look, const PerformAction& perform,
        QWidget* parent = nullptr);
};
