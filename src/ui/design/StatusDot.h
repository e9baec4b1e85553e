#pragma once

#include "ui/design/Palette.h"

#include <QWidget>

class RepeatingPhase;

// A round status mark. While busy, a thin accent ring leaves the dot's edge every 1.4 s, grows to
// 2.3 times the dot's diameter and fades out; the ring reaches beyond the dot without taking room
// in the layout. With reduce motion on, a busy dot shows the ring standing still at its own size.
// Decoration only: the text beside it carries the meaning.
class StatusDot : public QWidget
{
    Q_OBJECT

public:
    enum class State { ok, warn, bad, busy, idle };

    StatusDot(State state, double size, QWidget* parent = nullptr);

    State state() const { return m_state; }
    void setState(State state);
    double diameter() const { return m_size; }

    static DesignColor colorOf(State state);

    bool showsRing() const { return m_state == State::busy; }
    bool isPulsing() const;
    // The ring's scale about the dot's centre and its opacity at this moment.
    double ringScale() const;
    double ringOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintRing(QPainter& painter, const QRectF& rect) const;
    void updateRing();

    State m_state;
    double m_size;
    RepeatingPhase* m_pulse;
};
