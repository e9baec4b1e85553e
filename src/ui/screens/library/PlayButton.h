#pragma once

#include <QAbstractButton>

class Spinner;

// The capsule that starts a game: "Spielen" with the play symbol, or, while its game is being
// started, a white spinner and "Startet…". The tiles use the compact form, the featured banner the
// full one; the two differ only in inner space and text size.
//
// The pages pass `disabled` while any action of the window runs and `busy` only to the game whose
// start runs: that button keeps full strength with its spinner, every other one is inactive and
// drawn at half strength. The accent gradient casts a glow of its own colour below the capsule.
class PlayButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PlayButton(bool compact, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    bool isBusy() const { return m_busy; }
    bool isDisabled() const { return m_disabled; }
    void setState(bool busy, bool disabled);

    // The label as shown: "Spielen" or "Startet…".
    QString label() const;
    // The strength the button is drawn at: 0.5 while disabled without its own start, else 1;
    // times the fade of the layer that carries it.
    double drawnOpacity() const;
    // A layer that fades in and out with the button on it (0 to 1; 1 unless set).
    void setFade(double fade);
    double textSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QMarginsF padding() const;
    QFont textFont() const;
    void placeSpinner();

    bool m_compact;
    bool m_busy = false;
    bool m_disabled = false;
    double m_fade = 1;
    Spinner* m_spinner;
};
