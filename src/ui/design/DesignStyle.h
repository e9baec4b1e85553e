#pragma once

#include <QProxyStyle>

// The toolkit's style, drawing as before, with one difference: the overflow buttons of menu bars
// and tool bars read their icon from its image file when the icon is first drawn, not when the
// button is made. Every menu bar makes such a button, and reading that file makes the image
// reader load all of its format plug-ins first: a few milliseconds before the window's first page,
// for a button that shows only when the window is too narrow for its menus.
class DesignStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // `base`: the style drawn through (owned); null takes the application's own.
    explicit DesignStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};
