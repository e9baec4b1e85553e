#include "ui/design/DesignStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

#include <functional>
#include <memory>
#include <optional>

namespace {

// An icon that is asked of the style when it is first needed; copies share the one it got.
class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_state(std::make_shared<State>(State {std::move(make), {}}))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }

    // Asked before anything is drawn (a button without an icon lays itself out otherwise); the
    // style's icons for these buttons always exist.
    bool isNull() override { return false; }

    QString key() const override { return QStringLiteral("DeferredIconEngine"); }

    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    struct State {
        std::function<QIcon()> make;
        std::optional<QIcon> icon;
    };

    const QIcon& icon()
    {
        if (!m_state->icon)
            m_state->icon = m_state->make();
        return *m_state->icon;
    }

    std::shared_ptr<State> m_state;
};

} // namespace

DesignStyle::DesignStyle(QStyle* base)
    : QProxyStyle(base)
{
}

QIcon DesignStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // Only the text direction chooses the picture: the option's, else the application's when the
    // icon is drawn. The widget may be gone by then, and so may this style (the application may
    // have been given another), in which case the application's current style is asked.
    std::optional<Qt::LayoutDirection> direction;
    if (option)
        direction = option->direction;
    const QPointer<QStyle> base = baseStyle();
    return QIcon(new DeferredIconEngine([base, icon, direction] {
        QStyle* style = base ? base.data() : QApplication::style();
        if (!direction)
            return style->standardIcon(icon, nullptr, nullptr);
        QStyleOption shown;
        shown.direction = *direction;
        return style->standardIcon(icon, &shown, nullptr);
    }));
}
