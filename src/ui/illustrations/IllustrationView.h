#pragma once

#include "ui/illustrations/Illustration.h"

#include <QWidget>

class TextLabel;

// One explanatory drawing in its framed card, with its one-line caption below. The card has the
// drawing's fixed height and the full width offered; the caption wraps onto as many lines as it
// needs and never changes the card. Only the frame-cadence drawing reads `animated`.
class IllustrationView : public QWidget
{
    Q_OBJECT

public:
    IllustrationView(Illustration illustration, bool animated, QWidget* parent = nullptr);

    Illustration illustration() const { return m_illustration; }
    bool isAnimated() const { return m_animated; }
    QWidget* card() const { return m_card; }
    QWidget* drawing() const { return m_drawing; }
    TextLabel* captionLabel() const { return m_caption; }

private:
    Illustration m_illustration;
    bool m_animated;
    QWidget* m_card;
    QWidget* m_drawing;
    TextLabel* m_caption;
};
